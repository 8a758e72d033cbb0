#!/usr/bin/env python3
"""scripts/check_one_definition on small builds: it reads the list of link
inputs CMake writes (any generator), passes one definition per name and
names a name defined twice."""

import subprocess
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check_one_definition"


class CheckOneDefinition(unittest.TestCase):
    def build(self, objects, archives):
        """objects: {"main": source}; archives: {"records": {"part": source}}.
        Each object is compiled, each archive made of its parts, and all are
        listed in quorvel_link_inputs.txt, as CMake lists them."""
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        inputs = []

        def compile_to(source_text, where, name):
            where.mkdir(parents=True, exist_ok=True)
            source = where / (name + ".cpp")
            source.write_text(source_text, encoding="utf-8")
            output = where / (name + ".cpp.o")
            subprocess.run(["g++", "-c", str(source), "-o", str(output)], check=True)
            return output

        for name, text in objects.items():
            inputs.append(compile_to(text, root / "src" / "CMakeFiles" / "quorvel.dir", name))
        for library, parts in archives.items():
            where = root / "src" / library
            members = [compile_to(text, where, name) for name, text in parts.items()]
            archive = where / ("libqv_" + library + ".a")
            subprocess.run(["ar", "rc", str(archive), *map(str, members)], check=True)
            inputs.append(archive)
        (root / "quorvel_link_inputs.txt").write_text("".join(f"{p}\n" for p in inputs))
        return root

    def run_check(self, root):
        result = subprocess.run([str(CHECK), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout

    def test_one_definition_per_name_passes(self):
        root = self.build(
            {"main": "int run(); int main() { return run(); }\n"},
            {"cli": {"run": "inline int shared() { return 1; }\nint run() { return shared(); }\n"},
             "records": {"read": "inline int shared() { return 1; }\nint read() { return shared(); }\n"}})
        code, out = self.run_check(root)
        self.assertEqual(code, 0, out)
        self.assertIn("3 inputs of quorvel checked", out)

    def test_a_name_defined_in_two_archives_is_named_with_both(self):
        root = self.build(
            {"main": "int main() { return 0; }\n"},
            {"cli": {"a": "int twice(int v) { return v + v; }\n"},
             "records": {"b": "int twice(int v) { return 2 * v; }\n"}})
        code, out = self.run_check(root)
        self.assertEqual(code, 1, out)
        self.assertIn("twice(int)", out)
        # nm names a member "lib.a:member.o" or "lib.a[member.o]".
        self.assertRegex(out, r"libqv_cli\.a.a\.cpp\.o")
        self.assertRegex(out, r"libqv_records\.a.b\.cpp\.o")

    def test_a_build_without_the_list_or_with_an_unbuilt_input_fails(self):
        root = self.build({"main": "int main() { return 0; }\n"}, {})
        (root / "quorvel_link_inputs.txt").write_text(f"{root / 'src' / 'cli' / 'libqv_cli.a'}\n")
        self.assertEqual(self.run_check(root)[0], 2)
        (root / "quorvel_link_inputs.txt").unlink()
        self.assertEqual(self.run_check(root)[0], 2)


if __name__ == "__main__":
    unittest.main()
