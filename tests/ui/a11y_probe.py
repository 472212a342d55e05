#!/usr/bin/python3
"""Reads Flenmark's window the way a screen reader does, through the AT-SPI bus, and works it
through the accessible actions alone. Run by e2e_accessible.sh inside a private D-Bus session
under Xvfb, with the window already started on three files (two that convert slowly and one
that fails).

  a11y_probe.py TRACE_FILE

Exit status 0 when everything was found and did what it says; messages on standard error."""
import sys
import time

import pyatspi
from gi.repository import GLib

TRACE = sys.argv[1]
MAIN_TITLE = "Flenmark 2015 - Portable"
EVENTS = []


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def pump(seconds=0.0):
    """Lets the AT-SPI events in (they are dispatched by the GLib main loop)."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.05)


def on_event(event):
    try:
        EVENTS.append((event.type, event.source.getRoleName(), event.source.name, event.detail1))
    except Exception:  # the object may be gone already
        pass


def wait_for(what, find, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # a window closing under our feet
            found = None
        if found:
            return found
        pump(0.1)
    fail("no %s within %d s" % (what, seconds))


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "flenmark":
            return app
    return None


def window(title_start):
    app = application()
    if app is None:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name.startswith(title_start) and \
                w.getState().contains(pyatspi.STATE_SHOWING):
            return w
    return None


def all_of(root, role):
    return pyatspi.findAllDescendants(root, lambda a: a is not None and a.getRole() == role)


def named(root, role, name):
    for a in all_of(root, role):
        if a.name == name:
            return a
    return None


def sensitive(acc):
    return acc.getState().contains(pyatspi.STATE_SENSITIVE)


def press(acc, action="press"):
    act = acc.queryAction()
    for i in range(act.nActions):
        if act.getName(i).lower() == action.lower():
            act.doAction(i)
            return
    fail("'%s' has no action %s (it has %s)" % (acc.name, action,
                                               [act.getName(i) for i in range(act.nActions)]))


def trace_has(line):
    with open(TRACE, encoding="utf-8", errors="replace") as f:
        return any(l.rstrip("\n").startswith(line) for l in f)


def read_message(title, button):
    """The message dialog: its text is readable, its buttons too, and one is pressed."""
    dlg = wait_for("message '%s'" % title, lambda: window(title))
    texts = [a.name for a in all_of(dlg, pyatspi.ROLE_LABEL) if a.name]
    buttons = [a.name for a in all_of(dlg, pyatspi.ROLE_PUSH_BUTTON)]
    if not texts:
        fail("the message '%s' has no readable text" % title)
    if button not in buttons:
        fail("the message '%s' has no button %s: %s" % (title, button, buttons))
    press(named(dlg, pyatspi.ROLE_PUSH_BUTTON, button))
    wait_for("the message '%s' to close" % title, lambda: window(title) is None)
    return texts, buttons


pyatspi.Registry.registerEventListener(on_event, "object:state-changed",
                                       "object:property-change:accessible-value",
                                       "object:property-change:accessible-name",
                                       "object:value-changed")

main = wait_for("main window", lambda: window(MAIN_TITLE), 60)
if main.getRole() != pyatspi.ROLE_FRAME:
    fail("the main window reads as a %s, not a frame" % main.getRoleName())
wait_for("the three files", lambda: trace_has("mode 2 rows 3"), 60)

# 1. The owner-drawn buttons are push buttons with their captions as names.
expected = ["Open", "Remove", "Convert", "Stop", "Pause", "Exit", "Move Up", "Move Dn", "Adjust",
            "Play", "Explore"]
buttons = all_of(main, pyatspi.ROLE_PUSH_BUTTON)
names = [b.name for b in buttons]
for name in expected:
    if name not in names:
        fail("no push button '%s' among %s" % (name, names))
if names.count("Play") != 2 or names.count("Explore") != 2:
    fail("the input and output Play / Explore buttons are not both there: %s" % names)
anonymous = [b for b in buttons if not b.name]
if anonymous:
    fail("%d push buttons have no name" % len(anonymous))
convert = named(main, pyatspi.ROLE_PUSH_BUTTON, "Convert")
stop = named(main, pyatspi.ROLE_PUSH_BUTTON, "Stop")
if convert.description != "Convert files (you will be asked for details)":
    fail("Convert's description is '%s'" % convert.description)
if not sensitive(convert) or sensitive(stop):
    fail("with three idle files Convert should be enabled and Stop disabled")
exit_button = named(main, pyatspi.ROLE_PUSH_BUTTON, "Exit")
exit_actions = [exit_button.queryAction().getName(i)
                for i in range(exit_button.queryAction().nActions)]
if len(exit_actions) != 2:
    fail("Exit should offer a press and its menu: %s" % exit_actions)
print("buttons: %d push buttons, all named (%s)" % (len(buttons), ", ".join(sorted(set(names)))))

# 2. Convert pressed through its action opens the output dialog; its Start button starts.
press(convert)
out = wait_for("output dialog", lambda: window("Convert Files To..."))
start = named(out, pyatspi.ROLE_PUSH_BUTTON, "Start Conversion")
if start is None:
    fail("the output dialog has no 'Start Conversion' push button")
press(start)
wait_for("the batch", lambda: trace_has("mode 1 "))
print("Convert pressed through its action opened the output dialog; the batch started")

# 3. The progress bar is a progress bar whose value moves during the batch; the buttons'
#    states follow (and were announced).
bar = wait_for("progress bar", lambda: (all_of(main, pyatspi.ROLE_PROGRESS_BAR) or [None])[0])
values = []
end = time.monotonic() + 30
while time.monotonic() < end:
    v = bar.queryValue().currentValue
    if not values or v != values[-1]:
        values.append(v)
    if len(values) >= 3 and 0 < values[-1] < 100:
        break
    pump(0.2)
if not any(0 < v < 100 for v in values) or len(values) < 3:
    fail("the progress bar did not move: %s" % values)
if bar.queryValue().maximumValue != 100:
    fail("the progress bar's maximum is %s" % bar.queryValue().maximumValue)
if sensitive(convert) or not sensitive(stop):
    fail("during the batch Convert should be disabled and Stop enabled")
labels = [a.name for a in all_of(main, pyatspi.ROLE_LABEL)]
if not any(l.startswith("Output profile: ") and len(l) > len("Output profile: ") for l in labels):
    fail("the profile is not read with its caption: %s" % labels)
# The announcements come over the bus on their own time: a loaded machine delivers them late.
def value_events():
    return [e for e in EVENTS if e[1] == "progress bar" and "value" in e[0]]


def state_events():
    return [e for e in EVENTS if e[0].startswith("object:state-changed:sensitive") and
            e[2] in ("Convert", "Stop")]


end = time.monotonic() + 30
while time.monotonic() < end and not (value_events() and state_events()):
    pump(0.2)
value_events, state_events = value_events(), state_events()
if not value_events:
    fail("no value change of the progress bar was announced")
if not state_events:
    fail("no enabled-state change of Convert or Stop was announced")
print("progress bar: values %s, %d value events, %d state events of Convert/Stop"
      % (["%.1f" % v for v in values], len(value_events), len(state_events)))

# 4. Stop through its action asks; the question is readable and answered through its action.
press(stop)
texts, answers = read_message("Question", "No")
if "Stop current conversion?" not in texts:
    fail("the question reads %s" % texts)
print("question: %s, buttons %s; 'No' pressed through its action" % (texts, answers))

# 5. The batch ends: the failed file's message, the rows' statuses with the reason, the balloon
#    as an alert.
wait_for("the end of the batch", lambda: trace_has("batch ended"), 120)
texts, answers = read_message("Error", "OK")
print("failure message: %d text(s), buttons %s; 'OK' pressed" % (len(texts), answers))
table = wait_for("file table", lambda: (all_of(main, pyatspi.ROLE_TABLE) or
                                        all_of(main, pyatspi.ROLE_TREE_TABLE) or
                                        all_of(main, pyatspi.ROLE_TREE) or [None])[0])
headers = [a.name for a in all_of(table, pyatspi.ROLE_TABLE_COLUMN_HEADER)]
if headers[:1] != ["Input File"] or "Status" not in headers:
    fail("the list's column headers read %s" % headers)
cells = all_of(table, pyatspi.ROLE_TABLE_CELL)
statuses = [c.name for c in cells if c.name in ("Done", "ERROR")]
if sorted(statuses) != ["Done", "Done", "ERROR"]:
    fail("the statuses read %s" % statuses)
error_cell = [c for c in cells if c.name == "ERROR"][0]
if not error_cell.description:
    fail("the failed file's status has no reason as its description")
alert = wait_for("balloon", lambda: (all_of(application(), pyatspi.ROLE_ALERT) or [None])[0])
if not alert.name:
    fail("the balloon has no text")
print("statuses %s, the failure reads '%s'; balloon alert: '%s'"
      % (statuses, error_cell.description, alert.name))
def status_events():
    return [e for e in EVENTS if e[0].startswith("object:property-change:accessible-name")
            and e[1] == "table cell" and e[2] in ("Done", "ERROR", "CONVERTING")]


def alert_events():
    return [e for e in EVENTS
            if e[1] == "alert" and e[0].startswith("object:state-changed:showing")]


end = time.monotonic() + 30
while time.monotonic() < end and not (status_events() and alert_events()):
    pump(0.2)
status_events, alert_events = status_events(), alert_events()
if not status_events:
    fail("no status change of a row was announced")
if not alert_events:
    fail("the balloon's appearance was not announced")
print("announced: %d row status changes, the balloon's appearance" % len(status_events))

# 6. Exit through its action closes the idle window.
press(exit_button)
wait_for("the window to close", lambda: window(MAIN_TITLE) is None, 30)
print("Exit pressed through its action closed the window")
