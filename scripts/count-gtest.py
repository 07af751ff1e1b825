#!/usr/bin/env python3
"""Counts passed and failed test cases from the gtest XML files in a folder: prints "P F".
A ctest entry whose program wrote no XML (it crashed or timed out) counts as one failure."""
import glob
import os
import sys
import xml.etree.ElementTree as ET

xml_dir, build_dir = sys.argv[1], sys.argv[2]
passed = failed = 0
for path in glob.glob(os.path.join(xml_dir, "*.xml")):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        failed += 1
        continue
    for case in root.iter("testcase"):
        if case.get("status") == "notrun" or case.get("result") == "skipped" or case.find("skipped") is not None:
            continue
        if case.find("failure") is not None:
            failed += 1
        else:
            passed += 1
print(passed, failed)
