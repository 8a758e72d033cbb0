#!/usr/bin/env python3
"""scripts/check_namespaces on small archives: what it lets through and what it names."""

import subprocess
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check_namespaces"


class CheckNamespaces(unittest.TestCase):
    def build(self, libraries, flags=()):
        """libraries: {"app/ui": source text}; each becomes src/app/ui/libqv_app_ui.a."""
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        for folder, text in libraries.items():
            where = root / "src" / folder
            where.mkdir(parents=True)
            source = where / "part.cpp"
            source.write_text(text, encoding="utf-8")
            subprocess.run(["g++", *flags, "-c", str(source), "-o", str(where / "part.cpp.o")], check=True)
            archive = where / ("libqv_" + folder.replace("/", "_") + ".a")
            subprocess.run(["ar", "rc", str(archive), str(where / "part.cpp.o")], check=True)
        return root

    def run_check(self, root):
        result = subprocess.run([str(CHECK), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout.splitlines()

    def test_names_in_their_own_namespace_pass(self):
        root = self.build({
            "records": "namespace quorvel::records { int read() { return 1; } int kept = 2; }\n"
                       "namespace quorvel::records::strict_json { int parse() { return 3; } }\n",
            # Inline functions and template instances may be of any namespace.
            "app/ui": "namespace quorvel { inline int shared() { return 4; } }\n"
                      "template <class T> T twice(T v) { return v + v; }\n"
                      "namespace quorvel::app::ui { int draw() { return shared() + twice(1); } }\n",
        })
        self.assertEqual(self.run_check(root), (0, []))

    def test_the_address_sanitizers_global_markers_pass(self):
        # Under -fsanitize=address each global gets a marker named after it.
        root = self.build({
            "fetch": "namespace quorvel::fetch { int profile_seq = 0; int next() { return ++profile_seq; } }\n",
        }, flags=("-fsanitize=address",))
        self.assertEqual(self.run_check(root), (0, []))

    def test_names_outside_the_folders_namespace_are_named(self):
        root = self.build({
            "records": "namespace quorvel::records { int read() { return 1; } }\n"
                       "namespace quorvel::engine { int evaluate() { return 2; } }\n"
                       "namespace quorvel { int stray_data = 3; }\n"
                       "int global_function() { return 4; }\n",
            # The shell's namespace holds app::ui, but the ui library may not
            # use the shell's.
            "app/ui": "namespace quorvel::app { int frame() { return 5; } }\n",
        })
        code, out = self.run_check(root)
        self.assertEqual(code, 1)
        self.assertEqual(out, [
            "app/ui/libqv_app_ui.a defines names outside namespace quorvel::app::ui:",
            "      part.cpp.o: quorvel::app::frame()",
            "records/libqv_records.a defines names outside namespace quorvel::records:",
            "      part.cpp.o: global_function()",
            "      part.cpp.o: quorvel::engine::evaluate()",
            "      part.cpp.o: quorvel::stray_data",
        ])

    def test_a_build_without_libraries_is_an_error(self):
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        (root / "src").mkdir()
        code, _ = self.run_check(root)
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
