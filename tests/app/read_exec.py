"""Prints the command line of a desktop entry's Exec key as GLib reads it, one argument a line in
JSON: the key file's string escapes, then the field code %%, then the shell-like quoting."""
import json
import sys

from gi.repository import GLib

keys = GLib.KeyFile()
keys.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
command = keys.get_string("Desktop Entry", "Exec").replace("%%", "%")
ok, argv = GLib.shell_parse_argv(command)
print(json.dumps(argv, ensure_ascii=False))
