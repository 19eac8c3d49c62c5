# SPDX-License-Identifier: GPL-3.0-or-later
"""The include check itself: it must see a wrong arrow, a new folder and Qt in the core."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_includes.py")


def run_check(files: dict[str, str]) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (files, passes, expected words in the report)
            ({"picture/A.cpp": '#include "unwarp/B.h"\n', "unwarp/B.h": ""}, True, ""),
            ({"input/A.cpp": '#include "job/B.h"\n', "job/B.h": ""}, False,
             "input -> job"),
            ({"unwarp/A.cpp": '#include "settings/B.h"\n', "settings/B.h": ""}, False,
             "unwarp -> settings"),
            ({"newpart/A.cpp": "int a;\n"}, False, "not in the table"),
            ({"job/A.cpp": "#include <QString>\n"}, False, "Qt"),
            ({"settings/Setting.cpp": "#include <QDialog>\n"}, True, ""),
            ({"tests/cli/T.cpp": '#include "tests/job/X.h"\n', "tests/job/X.h": ""}, False,
             "tests/cli -> tests/job"),
            ({"tests/cli/T.cpp": '#include "tests/support/X.h"\n#include "cli/Y.h"\n',
              "tests/support/X.h": "", "cli/Y.h": ""}, True, ""),
            # The screenshot program alone among the tools shows the window.
            ({"tools/Screenshots.cpp": '#include <QApplication>\n#include "app/W.h"\n',
              "app/W.h": ""}, True, ""),
            ({"tools/Other.cpp": '#include "app/W.h"\n', "app/W.h": ""}, False, "tools -> app"),
            ({"tools/Other.cpp": "#include <QApplication>\n"}, False, "Qt"),
            # Build folders of any name, anywhere, hold a CMakeCache.txt and are not
            # checked; a folder merely named like one is.
            ({"unwarp/A.cpp": "", "obj-x86_64-linux-gnu/CMakeCache.txt": "",
              "obj-x86_64-linux-gnu/CMakeFiles/gen.cpp": '#include "app/W.h"\n'}, True,
             "1 sources checked"),
            ({"unwarp/A.cpp": "", "tests/fuzz/clang/CMakeCache.txt": "",
              "tests/fuzz/clang/gen/moc.cpp": "#include <QObject>\n"}, True, "1 sources checked"),
            ({"unwarp/A.cpp": "", "tests/viewer/node_modules/p/a.h": '#include "app/W.h"\n'},
             True, "1 sources checked"),
            ({"unwarp/A.cpp": "", "build-old/A.cpp": ""}, False,
             "folder 'build-old' is not in the table"),
        ]
        for files, passes, words in cases:
            with self.subTest(files=files):
                result = run_check(files)
                self.assertEqual(result.returncode == 0, passes, result.stdout)
                self.assertIn(words, result.stdout)


if __name__ == "__main__":
    unittest.main()
