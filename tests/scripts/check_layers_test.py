#!/usr/bin/env python3
"""scripts/check_layers on small trees: what it lets through and what it names."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check_layers"

GRAPH = """\
core:
records: core
adapters: core records
runtime: core records adapters
runtime only adapters: site_adapter.hpp
app: core runtime app/form
app/form: core app
main: core runtime
"""


class CheckLayers(unittest.TestCase):
    def tree(self, files, graph=GRAPH):
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        for name, text in files.items():
            path = root / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        (root / "layers.txt").write_text(graph, encoding="utf-8")
        return root

    def run_check(self, root, *options):
        result = subprocess.run(
            [sys.executable, str(CHECK), "--graph", str(root / "layers.txt"), *options, str(root)],
            capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines()

    BASE = {
        "core/result.hpp": "#pragma once\n",
        "records/config.hpp": '#include "core/result.hpp"\n',
        "adapters/site_adapter.hpp": '#include "records/config.hpp"\n',
        "adapters/barotem.hpp": '#include "site_adapter.hpp"\n',
        "runtime/poll.cpp": '#include "adapters/site_adapter.hpp"\n#include <vector>\n',
        "app/window.cpp": '#include "app/form/field.hpp"\n#include "build_config.hpp"\n',
        "app/form/field.hpp": '#include "app/window.hpp"\n',
        "app/window.hpp": "#pragma once\n",
        "main.cpp": '#include "runtime/poll.hpp"\n',
        "runtime/poll.hpp": "#pragma once\n",
    }

    def test_a_tree_that_keeps_its_layers_passes(self):
        graph = GRAPH.replace("app: core runtime app/form", "app: core runtime app/form build_config")
        code, out = self.run_check(self.tree(self.BASE, graph))
        self.assertEqual((code, out), (0, []))

    def test_each_kind_of_fault_is_named_with_its_file_and_line(self):
        graph = GRAPH.replace("app: core runtime app/form", "app: core runtime app/form build_config")
        cases = [
            # A lower layer including a higher one.
            ({"records/config.hpp": '#include "core/result.hpp"\n#include "runtime/poll.hpp"\n'},
             'src/records/config.hpp:2: includes "runtime/poll.hpp", of runtime, which records may not use'),
            # A header of an allowed folder that the "only" rule leaves out.
            ({"runtime/poll.cpp": '#include "adapters/barotem.hpp"\n'},
             'src/runtime/poll.cpp:1: includes "adapters/barotem.hpp"; of adapters, runtime may '
             "include only site_adapter.hpp"),
            # A header directly in src/ belongs to the program's entry.
            ({"adapter.hpp": "#pragma once\n", "adapters/site_adapter.hpp": '#include "adapter.hpp"\n'},
             'src/adapters/site_adapter.hpp:1: includes "adapter.hpp", a header directly in src/ '
             "(the program's entry), which adapters may not use"),
            # The generated settings are a layer of their own.
            ({"records/config.hpp": '#include "build_config.hpp"\n'},
             'src/records/config.hpp:1: includes "build_config.hpp", of build_config, which '
             "records may not use"),
            # An include that is no file of src/.
            ({"core/result.hpp": '#include "core/gone.hpp"\n'},
             'src/core/result.hpp:1: includes "core/gone.hpp", which is no header of src/'),
            # A folder the graph does not list.
            ({"update/check.cpp": '#include "core/result.hpp"\n'},
             "layers.txt: no line for the folder update"),
        ]
        for change, fault in cases:
            with self.subTest(fault=fault):
                root = self.tree({**self.BASE, **change}, graph)
                code, out = self.run_check(root)
                self.assertEqual(code, 1)
                self.assertEqual([line.replace(str(root) + "/", "") for line in out], [fault])

    def test_a_library_linking_one_of_a_folder_it_may_not_use_is_named(self):
        graph = GRAPH.replace("app: core runtime app/form", "app: core runtime app/form build_config")
        lists = {
            "CMakeLists.txt": "add_library(qv_build_config INTERFACE)\n"
                              "add_executable(quorvel main.cpp)\n"
                              "target_link_libraries(quorvel PRIVATE qv_runtime)\n",
            "core/CMakeLists.txt": "add_library(qv_core INTERFACE)\n",
            "records/CMakeLists.txt": "add_library(qv_records STATIC config.cpp)\n"
                                      "target_link_libraries(qv_records PUBLIC qv_core)\n",
            "runtime/CMakeLists.txt": "add_library(qv_runtime STATIC poll.cpp)\n"
                                      "# target_link_libraries(qv_runtime PUBLIC qv_app)\n"
                                      "target_link_libraries(qv_runtime\n"
                                      "  PUBLIC qv_records PkgConfig::FMT\n  PRIVATE qv_app)\n",
            "app/CMakeLists.txt": "add_library(qv_app STATIC window.cpp)\n"
                                  "target_link_libraries(qv_app PUBLIC qv_runtime qv_build_config)\n",
        }
        code, out = self.run_check(self.tree({**self.BASE, **lists}, graph))
        self.assertEqual(code, 1)
        self.assertEqual(out, ["src/runtime/CMakeLists.txt: qv_runtime links qv_app, of app, "
                               "which runtime may not use"])

    def test_faulty_graph_lines_are_named(self):
        graph = GRAPH + "core: records\napp only nowhere: x.hpp\nnot a rule\n"
        code, out = self.run_check(self.tree(self.BASE, graph))
        self.assertEqual(code, 1)
        text = "\n".join(out)
        self.assertIn("a second rule for core (the first is on line 1)", text)
        self.assertIn("layers.txt:10: nowhere is no folder of src/", text)
        self.assertIn("not a rule: not a rule", text)


if __name__ == "__main__":
    unittest.main()
