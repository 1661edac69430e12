#!/usr/bin/env python3
"""Checks every #include "layer/..." under src/ against the layers' drawing: a file may include
only its own layer and the layers its library links (the arrows below, followed through).

    app      -> engine, schedule, update
    vumoctl  -> engine, schedule
    engine   -> store, server, filter
    schedule -> platform
    update   -> store, server
    store, server, filter -> model
    model    -> platform
    launcher -> platform

Prints each crossing as "file:line: <layer> may not include <path>" and exits 1 when there is one.
"""
import pathlib
import re
import sys

ARROWS = {
    "app": {"engine", "schedule", "update"},
    "vumoctl": {"engine", "schedule"},
    "engine": {"store", "server", "filter"},
    "schedule": {"platform"},
    "update": {"store", "server"},
    "store": {"model"},
    "server": {"model"},
    "filter": {"model"},
    "model": {"platform"},
    "launcher": {"platform"},
    "platform": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([^"/]+)/[^"]+)"')


def reachable(layer):
    seen, todo = set(), [layer]
    while todo:
        for target in ARROWS.get(todo.pop(), ()):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    return seen | {layer}


def crossings(src):
    allowed = {layer: reachable(layer) for layer in ARROWS}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in allowed:
            yield f"{path.relative_to(src.parent)}:1: folder {layer} is not a layer of the drawing"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match.group(2) in ARROWS and match.group(2) not in allowed[layer]:
                yield f"{path.relative_to(src.parent)}:{number}: {layer} may not include {match.group(1)}"


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    found = list(crossings(src))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
