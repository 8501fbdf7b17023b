#!/usr/bin/env python3
"""The Group Policy template against the component.

Checks that policy/orbil.admx and policy/en-US/orbil.adml are well-formed XML,
that every string and presentation the template refers to is defined (and
every presentation box refers to an element of its policy), and that the
template writes exactly the values the component reads, with their types and
under its key: the table in product/machine_policy_names.h. The README's
table of settings under "Managing many machines" must name the same values.

    check_policy_template.py [repository root]
"""

import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}
TYPES = {"kText": "REG_SZ", "kNumber": "REG_DWORD"}

problems = []


def problem(text):
    problems.append(text)


def component_values(root):
    header = (root / "product/machine_policy_names.h").read_text(encoding="utf-8")
    key = re.search(r'kPoliciesKey\[\] = L"([^"]*)";', header)
    entries = re.findall(r'\{L"(\w+)", PolicyValueType::(k\w+)\}', header)
    count = re.search(r"enum PolicyValue \{([^}]*)\}", header, re.S)
    if key is None or not entries or count is None:
        sys.exit("check_policy_template: cannot read the table of product/machine_policy_names.h")
    indexes = [name.strip() for name in count.group(1).split(",") if name.strip()]
    if len(indexes) - 1 != len(entries):  # the last index is the count
        problem(f"machine_policy_names.h: {len(indexes) - 1} indexes for {len(entries)} table entries")
    values = {}
    for name, kind in entries:
        if name in values:
            problem(f"machine_policy_names.h names {name} twice")
        values[name] = TYPES[kind]
    return key.group(1).replace("\\\\", "\\"), values


def parse(path):
    try:
        return ET.parse(path).getroot()
    except ET.ParseError as error:
        sys.exit(f"check_policy_template: {path} is not well-formed XML: {error}")


def template_values(admx, adml):
    strings = {s.get("id") for s in adml.iterfind("p:resources/p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in adml.iterfind("p:resources/p:presentationTable/p:presentation", NS)}

    def resolve(text, where):
        for kind, name in re.findall(r"\$\((string|presentation)\.(\w+)\)", text or ""):
            if name not in (strings if kind == "string" else presentations):
                problem(f"{where} refers to {kind} {name}, which orbil.adml does not define")

    for element in admx.iter():
        for attribute in ("displayName", "explainText", "presentation"):
            resolve(element.get(attribute), f"orbil.admx {element.tag.split('}')[1]} {element.get('name', '')}")

    written = {}  # value name: (type, key)

    def write(name, kind, key, where):
        if name in written:
            problem(f"orbil.admx writes {name} twice ({where})")
        written[name] = (kind, key)

    for policy in admx.iterfind("p:policies/p:policy", NS):
        name = policy.get("name")
        key = policy.get("key")
        if policy.get("class") != "Machine":
            problem(f"policy {name} is not a machine policy")
        if policy.get("valueName"):
            decimals = policy.findall("p:enabledValue/p:decimal", NS) + policy.findall("p:disabledValue/p:decimal", NS)
            write(policy.get("valueName"), "REG_DWORD" if decimals else "REG_SZ", key, name)
        element_ids = set()
        for element in policy.iterfind("p:elements/*", NS):
            tag = element.tag.split("}")[1]
            element_ids.add(element.get("id"))
            kind = {"text": "REG_SZ", "decimal": "REG_DWORD"}.get(tag)
            if kind is None:
                problem(f"policy {name}: element {tag} writes a type the component does not read")
                continue
            write(element.get("valueName"), kind, element.get("key", key), name)
        reference = re.fullmatch(r"\$\(presentation\.(\w+)\)", policy.get("presentation") or "")
        if reference and reference.group(1) in presentations:
            for box in presentations[reference.group(1)]:
                if box.get("refId") is not None and box.get("refId") not in element_ids:
                    problem(f"presentation {reference.group(1)} shows {box.get('refId')}, not an element of {name}")
        elif element_ids:
            problem(f"policy {name} has elements but no presentation")
    return written


def readme_values(root):
    readme = (root / "README.md").read_text(encoding="utf-8")
    section = re.search(r"^## Managing many machines\n(.*?)(?=^## )", readme, re.S | re.M)
    if section is None:
        problem('README.md has no section "Managing many machines"')
        return set()
    return set(re.findall(r"^\| `(\w+)` \|", section.group(1), re.M))


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    key, values = component_values(root)
    admx = parse(root / "policy/orbil.admx")
    adml = parse(root / "policy/en-US/orbil.adml")
    written = template_values(admx, adml)

    for name, (kind, written_key) in sorted(written.items()):
        if name not in values:
            problem(f"orbil.admx writes {name}, which the component does not read")
        elif values[name] != kind:
            problem(f"orbil.admx writes {name} as {kind}, the component reads {values[name]}")
        if (written_key or "").lower() != key.lower():
            problem(f"orbil.admx writes {name} under {written_key}, the component reads {key}")
    for name in sorted(set(values) - set(written)):
        problem(f"the component reads {name}, which orbil.admx does not set")
    documented = readme_values(root)
    for name in sorted(set(values) ^ documented):
        where = "the README's table lacks" if name in values else "the README's table names"
        problem(f"{where} {name}")

    for text in problems:
        print(f"check_policy_template: {text}", file=sys.stderr)
    if problems:
        return 1
    print(f"policy template: {len(written)} values, well-formed, as the component reads them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
