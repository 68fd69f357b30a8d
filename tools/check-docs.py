#!/usr/bin/env python3
"""Checks that the README and the game maker's guide name only what exists.

- A path in backticks exists in the tree (outputs under build/ and user folders are not checked).
- A class in backticks is defined in the sources, a setting ("rtEnabled") is a key the sources read, a build or
  environment variable ("ORVEK_PACK_KEY") is named by the build or the tools.
- A command in backticks starts with a tool that exists or a preset that exists.
- A log line in the "When something goes wrong" table is still logged: each of its fixed parts stands in a source.
- A code block marked `<!-- file: PATH -->` is that file's whole text.
- A script function or node type in backticks ("Audio_Play") is listed by the reference pages (docs/reference).
Prints one line per fault and exits 1 when there is any.
"""

import json
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
documents = [root / "README.md", root / "docs" / "making-a-game.md", root / "docs" / "reference" / "README.md"]
reference = "\n".join(p.read_text() for p in (root / "docs" / "reference").glob("*.md"))
source_dirs = ["Core", "Engine", "Player"]

faults = []


def read_sources(folders, suffixes):
    texts = []
    for folder in folders:
        for path in (root / folder).rglob("*"):
            if path.suffix in suffixes and path.is_file():
                texts.append(path.read_text(errors="replace"))
    return "\n".join(texts)


code = read_sources(source_dirs, {".h", ".cpp"})
test_build = (root / "tests" / "CMakeLists.txt").read_text()
build_and_tools = code + read_sources(["tools", "cmake"], {".sh", ".py", ".cmake"}) + "\n".join(
    p.read_text() for p in root.rglob("CMakeLists.txt") if "build" not in p.relative_to(root).parts)
presets = {p["name"] for p in json.loads((root / "CMakePresets.json").read_text())["configurePresets"]}


def check_path(token, where):
    if token.startswith(("build/", "$", "%", "~")):
        return
    path = token.split("*")[0].rstrip("/")
    if not (root / path).exists():
        faults.append(f"{where}: `{token}` names no file or folder")


def check_name(token, where):
    if re.fullmatch(r"[A-Z][A-Za-z0-9]*_[A-Z][A-Za-z0-9]*", token) and not token.isupper():
        # A script function or node type: the reference pages list it.
        if not re.search(r"\b" + re.escape(token) + r"\b", reference):
            faults.append(f"{where}: `{token}` is no script function or node type of docs/reference")
    elif re.fullmatch(r"[A-Z][A-Z0-9_]+", token):
        if not re.search(r"\b" + re.escape(token) + r"\b", build_and_tools):
            faults.append(f"{where}: `{token}` is named by no build file or tool")
    elif re.fullmatch(r"[A-Z][A-Za-z0-9]*", token):
        # A class, an executable, or a name the sources look up (a script's lifecycle method).
        if not (re.search(r"\b(class|struct)\s+" + re.escape(token) + r"\b(?!\s*;)", code)
                or re.search(r"add_executable\(" + re.escape(token) + r"\b", build_and_tools)
                or re.search(r'"[^"\n]*\b' + re.escape(token) + r'\b[^"\n]*"', code)):
            faults.append(f"{where}: `{token}` is no class, executable or name of the sources")
    elif re.fullmatch(r"[a-z][A-Za-z0-9]*", token):
        # A setting the sources read, a preset or a test label.
        if f'"{token}"' not in code and token not in presets and f'"{token}"' not in test_build:
            faults.append(f"{where}: `{token}` is no setting, preset or test label")


def check_command(token, where):
    words = token.split()
    for word in words:
        if word.startswith(("./tools/", "tools/")):
            check_path(word.lstrip("./") if word.startswith("./") else word, where)
    for preset in re.findall(r"--preset\s+(\S+)", token):
        if preset not in presets:
            faults.append(f"{where}: `{token}` names the preset {preset}, which does not exist")


def check_log_line(token, where):
    for part in re.split(r"%[-+ #0-9.]*(?:ll|l|z)?[sduxXfgcp]", token):
        if len(part.strip()) >= 4 and part not in code:
            faults.append(f"{where}: the log line `{token}` is not logged (no source holds \"{part}\")")


def check_file_blocks(text, where):
    for match in re.finditer(r"<!-- file: (\S+) -->\n```[a-z]*\n(.*?)```\n", text, re.S):
        path = root / match.group(1)
        if not path.is_file():
            faults.append(f"{where}: the block of {match.group(1)} names no file")
        elif path.read_text() != match.group(2):
            faults.append(f"{where}: the block of {match.group(1)} differs from the file")


for document in documents:
    name = document.relative_to(root)
    text = document.read_text()
    check_file_blocks(text, name)
    section = ""
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("#"):
            section = line.lstrip("#").strip()
        where = f"{name}:{number}"
        for token in re.findall(r"`([^`\n]+)`", line):
            if section == "When something goes wrong" and line.startswith("| `"):
                if line.startswith("| `" + token + "`"):
                    check_log_line(token, where)
                    continue
            if " " in token:
                check_command(token, where)
            elif "/" in token or re.search(r"\.(md|h|cpp|sh|py|json|as|cmake|png)$", token):
                check_path(token, where)
            else:
                check_name(token, where)

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f"check-docs: {len(documents)} documents name only what exists")
