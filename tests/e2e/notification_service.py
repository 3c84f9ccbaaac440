"""A small desktop notification service for the tests: owns org.freedesktop.Notifications on the
session bus, starts the command after "--" once it does, writes down every Notify call and answers
it by closing the notification (or, with --click, by its "default" action first). When the command
ends it writes what it received, the command's exit code and output to RESULT as JSON."""
import json
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Service(dbus.service.Object):
    def __init__(self, bus, click):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.click = click
        self.received = []

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.received.append({
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): (int(v) if isinstance(v, (dbus.Byte, dbus.Int32, dbus.UInt32)) else str(v))
                      for k, v in hints.items()},
            "timeout": int(timeout),
        })
        GLib.timeout_add(50, self.answer, 42)
        return dbus.UInt32(42)

    def answer(self, notification):
        if self.click:
            self.ActionInvoked(dbus.UInt32(notification), "default")
        self.NotificationClosed(dbus.UInt32(notification), dbus.UInt32(2))
        return False

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ["test", "rulmo tests", "1", "1.2"]

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification, action):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification, reason):
        pass


def main():
    result = sys.argv[1]
    rest = sys.argv[2:]
    click = False
    if rest and rest[0] == "--click":
        click = True
        rest = rest[1:]
    command = rest[rest.index("--") + 1:]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus)
    service = Service(bus, click)
    loop = GLib.MainLoop()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    def ended():
        out, err = child.communicate()
        with open(result, "w", encoding="utf-8") as f:
            json.dump({
                "exit_code": child.returncode,
                "stdout": out.decode("utf-8"),
                "stderr": err.decode("utf-8"),
                "notifications": service.received,
            }, f, ensure_ascii=False)
        loop.quit()

    def poll():
        if child.poll() is None:
            return True
        ended()
        return False

    GLib.timeout_add(20, poll)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    del name


if __name__ == "__main__":
    main()
