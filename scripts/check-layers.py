#!/usr/bin/env python3
"""Fails when a file under src/ includes a folder of ours that its layer may not use.

The includes run one way, downwards: app -> desktop, engine; engine -> speech ->
shell; desktop -> shell, config; everything -> core, platform; platform and
config -> core only; core includes nothing else of ours.
"""
import pathlib
import re
import sys

MAY_INCLUDE = {
    "core": set(),
    "platform": {"core"},
    "config": {"core"},
    "shell": {"core", "platform"},
    "speech": {"shell", "core", "platform"},
    "engine": {"speech", "shell", "core", "platform"},
    "desktop": {"shell", "config", "core", "platform"},
    "app": {"desktop", "engine", "speech", "shell", "config", "core", "platform"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')

src = pathlib.Path(__file__).resolve().parent.parent / "src"
faults = []
for path in sorted(src.rglob("*")):
    if path.suffix not in {".h", ".cpp", ".c"}:
        continue
    layer = path.relative_to(src).parts[0]
    allowed = MAY_INCLUDE.get(layer)
    if allowed is None:
        faults.append(f"{path.relative_to(src)}: folder {layer} is no known layer")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match and match.group(1) != layer and match.group(1) in MAY_INCLUDE and match.group(1) not in allowed:
            faults.append(f"src/{path.relative_to(src)}:{number}: {layer} may not include {match.group(1)}/")
for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print("layers: every include runs downwards")
