"""Checks result JSON files of dezadari against docs/dezadari-result.schema.json.

usage: python3 validate_result_json.py SCHEMA FILE...

Beyond the schema, each component's scores hold one number per beat. Prints
one line per fault and exits with 1 when there is any, else 0.
"""
import json
import sys

import jsonschema


def faults(validator, path):
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        return [f"{path}: not readable as JSON: {e}"]
    found = [f"{path}: {'/'.join(map(str, e.absolute_path)) or '(top)'}: {e.message}"
             for e in validator.iter_errors(doc)]
    if not found:
        for j, s in enumerate(doc["scores"]):
            if len(s) != doc["beats"]:
                found.append(f"{path}: scores/{j}: {len(s)} numbers for {doc['beats']} beats")
    return found


def main(argv):
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    found = [line for path in argv[2:] for line in faults(validator, path)]
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
