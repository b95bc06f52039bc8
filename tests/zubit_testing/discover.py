"""Lists the tests of one Python test file for CTest, one line each:

    NAME|ARGUMENT|VARIABLE=VALUE,...

NAME is the CTest test's name, ARGUMENT what the file is run with to run
that test alone (a test case, or a class of them), and the variables set
the variant it runs in (the desktop session, the browser).

A test file says how its tests are named and run in a dict CTEST:

    CTEST = {
        "name": "e2e",                    # the names' first part
        "by": "test",                     # one CTest test per test case,
                                          # or "class": one per class
        "variants": {                     # optional: each test once in each
            "": {"ZUBIT_SESSION": "x11"}, # (the empty variant adds nothing
            "wayland": {"ZUBIT_SESSION": "wayland"},  # to the name)
        },
    }

A class that runs in only some of the variants says which in its
`ctest_variants`. Every test the file's test loader finds is listed: a new
test cannot be left out of the suite.

    python3 -m zubit_testing.discover tests/e2e/zubit_e2e.py
"""

import importlib.util
import os
import sys
import unittest


def load(path):
    """The test file at `path`, imported as its own module."""
    name = os.path.splitext(os.path.basename(path))[0]
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


def cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from cases(item)
        else:
            yield item


def listing(path):
    module = load(path)
    ctest = getattr(module, "CTEST", None)
    if ctest is None:
        raise SystemExit(f"{path}: no CTEST: how its tests are named")
    variants = ctest.get("variants", {"": {}})
    by_class = ctest.get("by", "test") == "class"
    lines = []
    seen = set()
    for case in cases(unittest.defaultTestLoader.loadTestsFromModule(module)):
        if isinstance(case, unittest.loader._FailedTest):
            raise SystemExit(f"{path}: {case._exception}")
        cls = type(case)
        argument = cls.__name__
        if not by_class:
            argument += "." + case._testMethodName
        if argument in seen:
            continue
        seen.add(argument)
        for variant in getattr(cls, "ctest_variants", variants):
            if variant not in variants:
                raise SystemExit(f"{path}: {cls.__name__} names a variant "
                                 f"{variant!r} of none")
            name = ".".join(part for part in (ctest["name"], variant,
                                              argument) if part)
            environment = ",".join(f"{key}={value}" for key, value
                                   in variants[variant].items())
            lines.append(f"{name}|{argument}|{environment}")
    if not lines:
        raise SystemExit(f"{path}: no tests found")
    return lines


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} TEST_FILE", file=sys.stderr)
        return 2
    for line in listing(argv[1]):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
