"""Reads an iCalendar file with python3-icalendar and prints what it holds as JSON."""
import datetime
import json
import sys

import icalendar

with open(sys.argv[1], "rb") as f:
    calendar = icalendar.Calendar.from_ical(f.read())
events = []
for event in calendar.walk("VEVENT"):
    start = event.decoded("DTSTART")
    end = event.decoded("DTEND")
    alarms = []
    for alarm in event.walk("VALARM"):
        trigger = alarm.decoded("TRIGGER")
        alarms.append({
            "action": str(alarm.get("ACTION")),
            "trigger_days": trigger.days + trigger.seconds / 86400.0,
            "description": str(alarm.get("DESCRIPTION")),
        })
    events.append({
        "uid": str(event.get("UID")),
        "start": start.isoformat(),
        "start_is_date": type(start) is datetime.date,
        "end": end.isoformat(),
        "summary": str(event.get("SUMMARY")),
        "description": str(event.get("DESCRIPTION")),
        "stamp": event.decoded("DTSTAMP").isoformat(),
        "alarms": alarms,
    })
print(json.dumps({
    "version": str(calendar.get("VERSION")),
    "prodid": str(calendar.get("PRODID")),
    "events": events,
}, ensure_ascii=False))
