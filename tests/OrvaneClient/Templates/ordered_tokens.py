"""Prints, as one JSON array, the tokens of a JSON document read by Python's
json module with its key order kept (object_pairs_hook), so a test can compare
them with the order-keeping reader's."""
import json
import sys


class Pairs(list):
    pass


def tokens(value, out):
    if isinstance(value, Pairs):
        out.append("{")
        for key, item in value:
            out.append("key:" + key)
            tokens(item, out)
        out.append("}")
    elif isinstance(value, list):
        out.append("[")
        for item in value:
            tokens(item, out)
        out.append("]")
    elif isinstance(value, str):
        out.append("s:" + value)
    elif isinstance(value, bool):
        out.append("b:" + ("true" if value else "false"))
    elif value is None:
        out.append("null")
    else:
        out.append("n:" + ("%.17g" % float(value)))


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        document = json.loads(f.read().decode("utf-8"), object_pairs_hook=Pairs, strict=False)
    out = []
    tokens(document, out)
    print(json.dumps(out))
