#!/usr/bin/python3
"""Drives a running application over AT-SPI, as a screen reader would.

    atspi_driver.py [--pid PID] [--timeout S] press NAME [--role ROLE]
    atspi_driver.py [--pid PID] [--timeout S] wait NAME [--role ROLE] [--gone]
    atspi_driver.py [--pid PID] [--timeout S] states NAME [--role ROLE]
    atspi_driver.py [--pid PID] [--timeout S] type NAME TEXT [--role ROLE]
    atspi_driver.py [--pid PID] names [--role ROLE]... [--showing] [--json]
    atspi_driver.py [--pid PID] controls

press:    runs the accessible's "Press" action, else its first (menu items
          offer "SetFocus" before "Press").
wait:     returns once an accessible with that name shows; with --gone, once
          none of that name shows (a look that finds nothing named at all is
          a tree still being built, and is taken again).
states:   prints its states, one a line ("showing", "checked", ...).
type:     replaces the text of a text field (without --role: the first of the
          text-taking roles by that name) by TEXT; where it offers no
          EditableText, by focusing it and typing keys.
names:    prints "role<TAB>name" of every named accessible (--json: a JSON list
          of [role, name] pairs, for names that span lines).
controls: the same for the showing buttons, tabs and other controls.

Roles are AT-SPI's role names ("push button", "page tab", "check box").
Names compare without the directional isolate marks (U+2066 to U+2069) that
keep peer texts in their own direction, as a reader speaks them. A masked field
(a password's) has no name on the bus: Qt keeps it back, and the field's label
comes as its description, which is its name here.
Without --pid every application on the bus is searched. Every lookup waits at
most --timeout seconds for the accessible to appear; when it does not, the
names that were found are printed to stderr and the exit code is 1.

Runs with Debian's /usr/bin/python3, which has pyatspi.
"""

import argparse
import json
import sys
import time

import pyatspi
from gi.repository import Atspi

POLL_SECONDS = 0.1
# X keysyms.
KEY_END = 0xFF57
KEY_BACKSPACE = 0xFF08
CONTROL_ROLES = frozenset({
    "push button", "toggle button", "check box", "radio button", "page tab",
    "menu item", "check menu item", "radio menu item", "link", "text",
    "password text", "entry", "combo box", "slider", "spin button", "switch",
})
TEXT_ROLES = frozenset({"text", "password text", "entry"})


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
        role, name = accessible.getRoleName(), accessible.name or ""
        if role == "password text" and not name:
            name = accessible.description or ""
        return role, name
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


def role_set(role):
    """The roles a lookup takes: one role's name, a set of them, or None for any."""
    return frozenset({role}) if isinstance(role, str) else role


def find_once(name, role, pid):
    """The matching accessible, a showing one before a hidden one; or None."""
    hidden = None
    name = spoken(name)
    roles = role_set(role)
    for accessible, found_role, found_name in everything(pid):
        if spoken(found_name) != name or (roles is not None and found_role not in roles):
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


def shows(name, role, pid):
    """Whether one of that name shows; None when nothing named shows at all."""
    name = spoken(name)
    roles = role_set(role)
    anything = False
    for accessible, found_role, found_name in everything(pid):
        if not found_name or not is_showing(accessible):
            continue
        anything = True
        if spoken(found_name) == name and (roles is None or found_role in roles):
            return True
    return False if anything else None


def wait(name, role, pid, timeout, gone=False):
    deadline = time.monotonic() + timeout
    while True:
        showing = shows(name, role, pid)
        if showing is not None and showing != gone:
            return
        if time.monotonic() >= deadline:
            if gone:
                raise DriverError(f"'{name}' still shows after {timeout:g} s")
            raise DriverError(not_found_message(name, role, pid, timeout))
        time.sleep(POLL_SECONDS)


def not_found_message(name, role, pid, timeout):
    roles = role_set(role)
    wanted = f"'{name}'" + (f" with role '{' or '.join(sorted(roles))}'" if roles else "")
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


def text_of(accessible):
    try:
        return accessible.queryText().getText(0, -1)
    except NotImplementedError:
        return None


def type_keys(accessible, text, timeout):
    """Types over the field's text with key events, for fields that offer no
    EditableText (Qt Quick's): focus, the end, one BackSpace per character held."""
    try:
        accessible.queryComponent().grabFocus()
    except NotImplementedError:
        raise DriverError("takes no focus") from None
    deadline = time.monotonic() + timeout
    while not accessible.getState().contains(pyatspi.STATE_FOCUSED):
        if time.monotonic() >= deadline:
            raise DriverError("did not take the focus")
        time.sleep(POLL_SECONDS)
    held = text_of(accessible) or ""
    Atspi.generate_keyboard_event(KEY_END, None, Atspi.KeySynthType.SYM)
    for _ in held:
        Atspi.generate_keyboard_event(KEY_BACKSPACE, None, Atspi.KeySynthType.SYM)
    if text:
        Atspi.generate_keyboard_event(0, text, Atspi.KeySynthType.STRING)
    # The keys arrive through the X server: wait for the field to show them.
    while text_of(accessible) != text:
        if time.monotonic() >= deadline:
            raise DriverError(f"holds '{text_of(accessible)}' after typing")
        time.sleep(POLL_SECONDS)


def type_text(name, text, role, pid, timeout):
    # A dialog's heading often bears the name of its one field.
    accessible = find(name, role or TEXT_ROLES, pid, timeout)
    try:
        editable = accessible.queryEditableText()
    except NotImplementedError:
        editable = None
    if editable is None:
        try:
            type_keys(accessible, text, timeout)
        except DriverError as error:
            raise DriverError(f"'{name}' takes no text: it {error}") from None
        return
    # Qt answers false even when it took the text: read it back instead.
    editable.setTextContents(text)
    if accessible.queryText().getText(0, -1) != text:
        raise DriverError(f"'{name}' did not take the text")


def states(name, role, pid, timeout):
    accessible = find(name, role, pid, timeout)
    return sorted(Atspi.StateType(s).value_nick for s in accessible.getState().getStates())


def named_pairs(pid, roles=None, showing_only=False):
    pairs = []
    for accessible, role, name in everything(pid):
        if not name or (roles and role not in roles):
            continue
        if showing_only and not is_showing(accessible):
            continue
        pairs.append([role, name])
    return pairs


def named(pid, roles=None, showing_only=False):
    return [f"{role}\t{name}" for role, name in named_pairs(pid, roles, showing_only)]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pid", type=int, help="only the application of this process")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds to wait for a name")
    commands = parser.add_subparsers(dest="command", required=True)
    for command in ("press", "wait", "states"):
        sub = commands.add_parser(command)
        sub.add_argument("name")
        sub.add_argument("--role")
        if command == "wait":
            sub.add_argument("--gone", action="store_true")
    sub = commands.add_parser("type")
    sub.add_argument("name")
    sub.add_argument("text")
    sub.add_argument("--role")
    sub = commands.add_parser("names")
    sub.add_argument("--role", action="append")
    sub.add_argument("--showing", action="store_true")
    sub.add_argument("--json", action="store_true")
    commands.add_parser("controls")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    try:
        if args.command == "press":
            press(args.name, args.role, args.pid, args.timeout)
        elif args.command == "wait":
            wait(args.name, args.role, args.pid, args.timeout, args.gone)
        elif args.command == "type":
            type_text(args.name, args.text, args.role, args.pid, args.timeout)
        elif args.command == "states":
            print("\n".join(states(args.name, args.role, args.pid, args.timeout)))
        elif args.command == "names" and args.json:
            print(json.dumps(named_pairs(args.pid, set(args.role or ()), args.showing), ensure_ascii=False))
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
