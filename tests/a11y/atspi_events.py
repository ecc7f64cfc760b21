#!/usr/bin/python3
"""What a screen reader hears of the station: listens to the AT-SPI events of
a run, then checks them.

    atspi_events.py --log EVENTS.jsonl --password SECRET -- COMMAND...

Registers for every object, window and focus event on the accessibility bus
of the session, starts COMMAND (the station playing a script), records each
event with its source's role, name and description until COMMAND ends, writes
them to EVENTS.jsonl (one JSON object a line) and checks:

- the verdicts are announced: a notification object becomes showing with the
  name "НЕверный ответ" and one with "Верный ответ"; no notification becomes
  showing without a text (showing a window says nothing of its own);
- a message box is an alert whose labels carry its text (the retake
  question);
- the review's counter is announced when the examinee pages on
  ("Задание 2 из N");
- the password never leaves the station: no event carries a piece of it (two
  characters or more), and the text events of the password field carry only
  the mask character.

Exit 0 when all held, 1 when not (each failure on a line of its own), 77
when pyatspi is missing (CTest then reports the test as skipped).
"""

import argparse
import json
import subprocess
import sys

try:
    import gi
    gi.require_version("Atspi", "2.0")
    import pyatspi
    from gi.repository import GLib
except (ImportError, ValueError) as e:
    print(f"atspi_events: skipped: pyatspi is missing ({e})", file=sys.stderr)
    sys.exit(77)

VERDICTS = ("Верный ответ", "НЕверный ответ")
RETAKE_TEXT = "Вы действительно хотите повторить тестирование?"
PASSWORD_MASK = "*"


def safe(call, default=""):
    try:
        value = call()
    except Exception:  # the object may be gone by the time it is asked
        return default
    return default if value is None else value


def label_texts(obj, depth=3):
    """The names of the labels inside an object (a message box's text)."""
    texts = []
    if depth == 0:
        return texts
    for i in range(safe(lambda: obj.childCount, 0)):
        child = safe(lambda: obj.getChildAtIndex(i), None)
        if child is None:
            continue
        if safe(child.getRoleName) == "label":
            texts.append(safe(lambda: child.name))
        texts.extend(label_texts(child, depth - 1))
    return texts


class Recorder:
    def __init__(self):
        self.events = []

    def __call__(self, event):
        source = event.source
        role = safe(source.getRoleName) if source else ""
        record = {
            "type": event.type,
            "detail1": event.detail1,
            "detail2": event.detail2,
            "data": str(safe(lambda: event.any_data)),
            "role": role,
            "name": safe(lambda: source.name) if source else "",
            "description": safe(lambda: source.description) if source else "",
        }
        if role == "alert":
            record["labels"] = label_texts(source)
        self.events.append(record)


def run(command, recorder, timeout_s):
    """Starts the command and runs the event loop until it ends."""
    process = subprocess.Popen(command)
    deadline = {"left": timeout_s * 5}

    def poll():
        deadline["left"] -= 1
        if process.poll() is not None or deadline["left"] <= 0:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(200, poll)
    pyatspi.Registry.registerEventListener(recorder, "object:", "window:", "focus:")
    pyatspi.Registry.start()
    if process.poll() is None:
        process.kill()
        process.wait()
        return None
    return process.returncode


def pieces(secret, shortest=2):
    return {secret[i:j] for i in range(len(secret)) for j in range(i + shortest, len(secret) + 1)}


def check(events, password):
    failures = []
    shown = [e for e in events if e["type"] == "object:state-changed:showing" and e["detail1"] == 1]
    announced = [e["name"] for e in shown if e["role"] == "notification"]
    if "" in announced:
        failures.append("a notification without a text became showing (a screen reader says only its role)")
    for verdict in VERDICTS:
        if verdict not in announced:
            failures.append(f"the verdict \"{verdict}\" was not announced (announcements: {announced})")
    if not any(a.startswith("Задание 2 из ") for a in announced):
        failures.append(f"the review's counter was not announced on \"Следующее\" (announcements: {announced})")

    alerts = [e for e in events if e["role"] == "alert" and e["type"] in
              ("object:state-changed:showing", "window:activate", "object:state-changed:active")]
    if not alerts:
        roles = sorted({e["role"] for e in events if e["type"].startswith("window:")})
        failures.append(f"no message box came as an alert (roles of the windows: {roles})")
    elif not any(any(RETAKE_TEXT in t for t in e.get("labels", [])) for e in alerts):
        failures.append(f"the retake question's alert does not carry its text: {alerts[0]}")

    leaks = pieces(password)
    for e in events:
        for field in ("data", "name", "description"):
            found = sorted(p for p in leaks if p in e[field])
            if found:
                failures.append(f"an event carries a piece of the password ({found[-1]!r}): {e}")
                break
    typed = [e for e in events if e["role"] == "password text" and e["type"].startswith("object:text-changed")]
    if not typed:
        failures.append("the password field sent no text event (was the password typed?)")
    for e in typed:
        if e["data"].strip(PASSWORD_MASK):
            failures.append(f"the password field's text event carries more than its length: {e}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--log", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command to run")

    recorder = Recorder()
    status = run(command, recorder, args.timeout)
    with open(args.log, "w", encoding="utf-8") as out:
        for e in recorder.events:
            out.write(json.dumps(e, ensure_ascii=False) + "\n")
    if status is None:
        print(f"atspi_events: the station did not end within {args.timeout} s", file=sys.stderr)
        return 1
    if status != 0:
        print(f"atspi_events: the station ended with exit code {status}", file=sys.stderr)
        return 1
    failures = check(recorder.events, args.password)
    for f in failures:
        print(f"atspi_events: {f}", file=sys.stderr)
    if failures:
        return 1
    print(f"atspi_events: {len(recorder.events)} events: verdicts and the review's counter announced, "
          "the message box an alert with its text, no piece of the password in any event")
    return 0


if __name__ == "__main__":
    sys.exit(main())
