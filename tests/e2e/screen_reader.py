# SPDX-FileCopyrightText: 2026 The Tabrix developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader sees of the running program, through AT-SPI.

Run by screen_reader_test.sh inside a D-Bus session with the accessibility
bus, an X server and the program started on a list of 200 records. Keys go
in through xdotool; every wait is for a condition, with a deadline.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []
focused = []  # (role, name, accessible) of every object that took the focus


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def pump_until(condition, seconds=10.0):
    """Delivers AT-SPI events until the condition holds or the deadline passes."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)


def on_focus(event):
    if event.detail1 != 1:
        return
    source = event.source
    try:
        focused.append((source.getRole(), source.name, source))
    except Exception:  # an object gone before it was read
        pass


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def find(root, role, name=None):
    for found in pyatspi.findAllDescendants(
            root, lambda a: a.getRole() == role and (name is None or a.name == name)):
        return found
    return None


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "tabrix":
            frame = find(app, pyatspi.ROLE_FRAME)
            if frame is not None and find(frame, pyatspi.ROLE_TABLE) is not None:
                return app
    return None


def cell_position(cell):
    table = cell.parent.queryTable()
    index = cell.getIndexInParent()
    return table.getRowAtIndex(index), table.getColumnAtIndex(index)


def focus_is_cell(row, column, name, since=0):
    """The last focus event, one after the first `since`, named the grid's
    cell at row, column."""
    def holds():
        if len(focused) <= since:
            return False
        role, text, accessible = focused[-1]
        if role != pyatspi.ROLE_TABLE_CELL or text != name:
            return False
        try:
            return cell_position(accessible) == (row, column)
        except Exception:
            return False
    return holds


def last_focus():
    if not focused:
        return None
    role, name, accessible = focused[-1]
    try:
        return accessible.getRoleName(), name
    except Exception:
        return role, name


def dialog_open(app):
    def holds():
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) \
                    and child.getState().contains(pyatspi.STATE_SHOWING):
                return True
        return False
    return holds


def main():
    # An action that waited for its dialog to close would hold the reply
    # past this deadline.
    pyatspi.setTimeout(4000, 15000)
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    app = None
    if not pump_until(lambda: application() is not None, 20):
        check(False, "the program's window is in the accessible tree")
        return
    app = application()
    frame = find(app, pyatspi.ROLE_FRAME)
    grid = find(frame, pyatspi.ROLE_TABLE, "Список группы")
    table = grid.queryTable()

    # Cells: editable; their headers are not.
    first = table.getAccessibleAt(0, 0)
    check(first.name == "Ivanov" and first.getState().contains(pyatspi.STATE_EDITABLE),
          "a cell is named by its text and marked editable")
    header = table.getColumnHeader(0)
    check(header is not None and header.name == "Фамилия"
          and not header.getState().contains(pyatspi.STATE_EDITABLE),
          "the column header names the field and is not editable")

    # The open editor is named after its column and row; Enter and Esc end
    # the editing and the focus is the cell again.
    key("Down")
    check(pump_until(focus_is_cell(1, 0, "Petrov")), "an arrow key moves the focus to the cell below")
    typed("x")
    check(pump_until(lambda: focused and focused[-1][1] == "Фамилия, строка 2"),
          f"the open editor is named after its column and row (last focus {last_focus()})")
    key("Return")
    check(pump_until(focus_is_cell(1, 0, "x")),
          f"after Enter the focus is the edited cell (last focus {last_focus()})")
    typed("y")
    pump_until(lambda: focused and focused[-1][1] == "Фамилия, строка 2")
    key("Escape")
    check(pump_until(focus_is_cell(1, 0, "y")),
          f"after Esc the focus is the cell (last focus {last_focus()})")

    # A command: Add inserts an empty row at the current one.
    key("ctrl+a")
    check(pump_until(focus_is_cell(1, 0, "")),
          f"after Добавить the focus is the new row's cell (last focus {last_focus()})")
    key("ctrl+Delete")
    check(pump_until(focus_is_cell(1, 0, "y")),
          f"after Удалить the focus is the cell that took the row's place (last focus {last_focus()})")

    # Menu actions return at once; the dialog they open is modal for the user.
    bar = find(frame, pyatspi.ROLE_MENU_BAR)
    for caption, closing_key in (("Поиск", "Escape"), ("О программе", "Return")):
        item = find(bar, pyatspi.ROLE_MENU_ITEM, caption)
        returned = True
        try:
            item.queryAction().doAction(0)
        except Exception as error:
            returned = False
            print(f"     {caption}: {error}")
        check(returned, f"the action of {caption} returns while its dialog is open")
        check(pump_until(dialog_open(app)), f"{caption} opens its dialog")
        check(pump_until(lambda: focused and focused[-1][2].getRole() != pyatspi.ROLE_TABLE_CELL),
              f"the focus is in the dialog of {caption} (last focus {last_focus()})")
        since = len(focused)
        key(closing_key)
        check(pump_until(lambda: not dialog_open(app)()), f"the dialog of {caption} closes")
        check(pump_until(focus_is_cell(1, 0, "y", since)),
              f"after the dialog of {caption} the focus is the current cell (last focus {last_focus()})")

    # A scroll changes no cell: the one read first is still there, with its
    # text, while the view shows the other end of the list.
    key("ctrl+End")
    check(pump_until(focus_is_cell(199, 4, "S199")),
          f"Ctrl+End moves the focus to the last record's last cell (last focus {last_focus()})")
    try:
        held = first.name
    except Exception as error:  # the cell is gone from the tree
        held = repr(error)
    check(held == "Ivanov", f"a cell read before the scroll still reads its text (it reads {held!r})")
    key("ctrl+Home")
    check(pump_until(focus_is_cell(0, 0, "Ivanov")),
          f"Ctrl+Home moves the focus back to the first cell (last focus {last_focus()})")


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # a broken tree is a failure, not a crash of the test
        check(False, f"the accessible tree could be read: {error!r}")
    sys.exit(1 if failures else 0)
