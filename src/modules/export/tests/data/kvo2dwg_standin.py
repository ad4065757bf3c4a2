#!/usr/bin/python3
"""Stands in for the CAD converter in the export tests.

Appends its arguments, separated by the unit separator, as one line to the
file named by KV_STANDIN_ARGS; copies the decoded "-i" file to
KV_STANDIN_KEEP and KV_STANDIN_EXCHANGE to the decoded "--idwg" path when
those are set; prints KV_STANDIN_STDOUT; ends with KV_STANDIN_EXIT ("crash":
killed by SIGSEGV; "hang": waits until it is stopped).
"""

import base64
import os
import shutil
import signal
import sys


def decoded(word):
    return base64.b64decode(word + "=" * (-len(word) % 4)).decode("utf-8")


def value_after(switch):
    args = sys.argv[1:]
    return args[args.index(switch) + 1] if switch in args else None


log = os.environ.get("KV_STANDIN_ARGS")
if log:
    with open(log, "a", encoding="utf-8") as f:
        f.write("\x1f".join(sys.argv[1:]) + "\n")
keep = os.environ.get("KV_STANDIN_KEEP")
if keep and value_after("-i"):
    shutil.copyfile(decoded(value_after("-i")), keep)
exchange = os.environ.get("KV_STANDIN_EXCHANGE")
if exchange and value_after("--idwg"):
    shutil.copyfile(exchange, decoded(value_after("--idwg")))
print(os.environ.get("KV_STANDIN_STDOUT", ""))
sys.stdout.flush()
mode = os.environ.get("KV_STANDIN_EXIT", "0")
if mode == "crash":
    os.kill(os.getpid(), signal.SIGSEGV)
if mode == "hang":
    signal.pause()
sys.exit(int(mode))
