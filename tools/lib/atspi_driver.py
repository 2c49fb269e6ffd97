#!/usr/bin/python3
"""Drives a running application over AT-SPI, as a screen reader would.

    atspi_driver.py [--pid PID] [--timeout S] press NAME [--role ROLE]
    atspi_driver.py [--pid PID] [--timeout S] wait NAME [--role ROLE]
    atspi_driver.py [--pid PID] [--timeout S] states NAME [--role ROLE]
    atspi_driver.py [--pid PID] [--timeout S] type NAME TEXT [--role ROLE]
    atspi_driver.py [--pid PID] names [--role ROLE]... [--showing]
    atspi_driver.py [--pid PID] controls

press:    runs the accessible's "Press" action, else its first (menu items
          offer "SetFocus" before "Press").
wait:     returns once an accessible with that name is in the tree.
states:   prints its states, one a line ("showing", "checked", ...).
type:     replaces the text of an editable accessible (a text field) by TEXT.
names:    prints "role<TAB>name" of every named accessible.
controls: the same for the showing buttons, tabs and other controls.

Roles are AT-SPI's role names ("push button", "page tab", "check box").
Names compare without the directional isolate marks (U+2066 to U+2069) that
keep peer texts in their own direction, as a reader speaks them.
Without --pid every application on the bus is searched. Every lookup waits at
most --timeout seconds for the accessible to appear; when it does not, the
names that were found are printed to stderr and the exit code is 1.

Runs with Debian's /usr/bin/python3, which has pyatspi.
"""

import argparse
import sys
import time

import pyatspi
from gi.repository import Atspi

POLL_SECONDS = 0.1
CONTROL_ROLES = frozenset({
    "push button", "toggle button", "check box", "radio button", "page tab",
    "menu item", "check menu item", "radio menu item", "link", "text",
    "password text", "entry", "combo box", "slider", "spin button", "switch",
})


# The marks around peer texts, which a reader neither shows nor speaks.
ISOLATES = dict.fromkeys(range(0x2066, 0x206A))


def spoken(name):
    return name.translate(ISOLATES)


class DriverError(Exception):
    pass


def applications(pid=None):
    desktop = pyatspi.Registry.getDesktop(0)
    # Names and states change under us and no event loop keeps a cache fresh.
    desktop.set_cache_mask(Atspi.Cache.NONE)
    for app in desktop:
        if app is None:
            continue
        try:
            if pid is None or app.get_process_id() == pid:
                yield app
        except Exception:  # an application that left while we looked
            continue


def walk(node):
    """Every accessible below node, in tree order; vanished ones are skipped."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        try:
            children = [current.getChildAtIndex(i) for i in range(current.childCount)]
        except Exception:
            continue
        stack.extend(child for child in reversed(children) if child is not None)


def describe(accessible):
    try:
        return accessible.getRoleName(), accessible.name or ""
    except Exception:
        return None, ""


def is_showing(accessible):
    try:
        return accessible.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def everything(pid):
    for app in applications(pid):
        for accessible in walk(app):
            role, name = describe(accessible)
            if role is not None:
                yield accessible, role, name


def find_once(name, role, pid):
    """The matching accessible, a showing one before a hidden one; or None."""
    hidden = None
    name = spoken(name)
    for accessible, found_role, found_name in everything(pid):
        if spoken(found_name) != name or (role is not None and found_role != role):
            continue
        if is_showing(accessible):
            return accessible
        hidden = hidden or accessible
    return hidden


def find(name, role, pid, timeout):
    deadline = time.monotonic() + timeout
    while True:
        accessible = find_once(name, role, pid)
        if accessible is not None:
            return accessible
        if time.monotonic() >= deadline:
            raise DriverError(not_found_message(name, role, pid, timeout))
        time.sleep(POLL_SECONDS)


def not_found_message(name, role, pid, timeout):
    wanted = f"'{name}'" + (f" with role '{role}'" if role else "")
    names = sorted({f"{r}: {n}" + ("" if is_showing(a) else " (hidden)")
                    for a, r, n in everything(pid) if n})
    where = f"process {pid}" if pid is not None else "any application"
    found = "\n  ".join(names) if names else "(none: is the application's accessibility on?)"
    return f"no accessible named {wanted} in {where} within {timeout:g} s; names found:\n  {found}"


def press(name, role, pid, timeout):
    accessible = find(name, role, pid, timeout)
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        action = None
    if action is None or action.nActions == 0:
        raise DriverError(f"'{name}' has no action to run")
    names = [action.getName(i) for i in range(action.nActions)]
    index = names.index("Press") if "Press" in names else 0
    if not action.doAction(index):
        raise DriverError(f"'{name}' refused its action '{names[index]}'")


def type_text(name, text, role, pid, timeout):
    accessible = find(name, role, pid, timeout)
    try:
        editable = accessible.queryEditableText()
    except NotImplementedError:
        editable = None
    if editable is None:
        raise DriverError(f"'{name}' takes no text")
    # Qt answers false even when it took the text: read it back instead.
    editable.setTextContents(text)
    if accessible.queryText().getText(0, -1) != text:
        raise DriverError(f"'{name}' did not take the text")


def states(name, role, pid, timeout):
    accessible = find(name, role, pid, timeout)
    return sorted(Atspi.StateType(s).value_nick for s in accessible.getState().getStates())


def named(pid, roles=None, showing_only=False):
    rows = []
    for accessible, role, name in everything(pid):
        if not name or (roles and role not in roles):
            continue
        if showing_only and not is_showing(accessible):
            continue
        rows.append(f"{role}\t{name}")
    return rows


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pid", type=int, help="only the application of this process")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds to wait for a name")
    commands = parser.add_subparsers(dest="command", required=True)
    for command in ("press", "wait", "states"):
        sub = commands.add_parser(command)
        sub.add_argument("name")
        sub.add_argument("--role")
    sub = commands.add_parser("type")
    sub.add_argument("name")
    sub.add_argument("text")
    sub.add_argument("--role")
    sub = commands.add_parser("names")
    sub.add_argument("--role", action="append")
    sub.add_argument("--showing", action="store_true")
    commands.add_parser("controls")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    try:
        if args.command == "press":
            press(args.name, args.role, args.pid, args.timeout)
        elif args.command == "wait":
            find(args.name, args.role, args.pid, args.timeout)
        elif args.command == "type":
            type_text(args.name, args.text, args.role, args.pid, args.timeout)
        elif args.command == "states":
            print("\n".join(states(args.name, args.role, args.pid, args.timeout)))
        elif args.command == "names":
            print("\n".join(named(args.pid, set(args.role or ()), args.showing)))
        else:
            print("\n".join(named(args.pid, CONTROL_ROLES, showing_only=True)))
    except DriverError as error:
        print(f"atspi-driver: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
