#!/usr/bin/env python3
"""The manual's parameter table against the plug-in's own parameter list.

    check-manual-parameters.py KELVANE_RENDER MANUAL

Every parameter the plug-in has must have a row, in the same order, with the same ID, range and
default as `kelvane-render --list-parameters` shows them, so the manual cannot go stale.
"""
import re
import subprocess
import sys


def listed_parameters(render):
    text = subprocess.run([render, "--list-parameters"], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in text.splitlines():
        # " 3  Thresh      -60.0 dB    (-60.0 dB to 0.00 dB)": index, ID, value, (range)
        match = re.match(r"^\s*(\d+)\s+(\S+(?: Mode)?)\s+(.+?)\s+\((.*)\)\s*$", line)
        if match:
            rows.append(tuple(part.strip() for part in match.groups()))
    return rows


def manual_parameters(manual):
    rows = []
    in_table = False
    for line in open(manual, encoding="utf-8"):
        if line.startswith("| # | ID | Range | Default |"):
            in_table = True
            continue
        if in_table:
            if not line.startswith("|"):
                break
            cells = [cell.strip().replace("\\|", "|") for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            if cells[0].startswith("---"):
                continue
            rows.append((cells[0], cells[1], cells[3], cells[2]))
    return rows


def main():
    render, manual = sys.argv[1], sys.argv[2]
    listed = listed_parameters(render)
    documented = manual_parameters(manual)
    problems = []

    if len(listed) != 56:
        problems.append(f"--list-parameters gave {len(listed)} parameters, not 56: the parser needs a look")

    for index, expected in enumerate(listed):
        if index >= len(documented):
            problems.append(f"the manual has no row for parameter {expected[0]} ({expected[1]})")
            continue
        if documented[index] != expected:
            problems.append(f"row {index}: the manual says {documented[index]}, the plug-in {expected}")

    if len(documented) > len(listed):
        problems.append(f"the manual has {len(documented) - len(listed)} rows too many")

    for problem in problems:
        print(problem)

    print(f"{len(documented)} rows checked against {len(listed)} parameters: "
          + ("all agree" if not problems else f"{len(problems)} problems"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
