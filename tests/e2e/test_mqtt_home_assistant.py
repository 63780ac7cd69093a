#!/usr/bin/env python3
"""The station as Home Assistant sees it, against a real broker.

Run as: test_mqtt_home_assistant.py BUILD_DIR [SCENARIO...]

- discovery_and_month: mosquitto on a free loopback port, mdsim, the
  headless station with --mqtt and mosquitto_sub. Every discovery document
  that reaches the broker is valid against ha_mqtt_sensor.schema.json
  (written from Home Assistant's documentation of the MQTT sensor, of
  discovery and of the sensor's device and state classes); its template,
  rendered as Home Assistant would against what its state topic carries,
  gives a number or None for a sensor with a state class. The device's
  model is mdsim's identification, its sw_version `mdstation --version`'s.
  The month's energy never steps back, across a restart of the station
  too, and what the broker keeps on PREFIX/month equals the month file as
  mdreport reads it: energy = the sum of channel 1 / 4, the peak its
  highest quarter hour, the twelve-month mean mdreport summary's.
- docs_yaml: every sensor of the YAML in docs/feed.md, and the discovery
  document it shows, is valid against the same schema, and its templates give a number or None for a power sensor;
  the automation that sends a warning to a phone is triggered by PREFIX/event, takes
  the warnings only, and its message renders against the documented event
  while the month has no peak yet.
"""

import json
import os
import re
import signal
import subprocess
import sys

import jinja2
import jsonschema
import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from broker_harness import Broker, Subscriber, have_broker  # noqa: E402
from headless_harness import HeadlessStation  # noqa: E402
from tmux_util import check, scenarios_main, Simulator, wait_for  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, "..", "..", "docs", "feed.md")
SIM_ARGS = ["--rate", "60", "--start", "2024-03-01 10:00", "--keep-days", "1", "--seed", "11",
            "--limits", "400,250", "--verbose"]
PREFIX = "ha"

with open(os.path.join(HERE, "ha_mqtt_sensor.schema.json")) as f:
    SCHEMA = json.load(f)


def schema_errors(document):
    return [e.message for e in jsonschema.Draft202012Validator(SCHEMA).iter_errors(document)]


def render(template, payload):
    """A value template as Home Assistant renders it: Jinja with value_json,
    a None as the text "None"."""
    return str(jinja2.Environment().from_string(template).render(value_json=json.loads(payload)))


def numeric_or_none(text):
    if text == "None":
        return True
    try:
        float(text)
        return True
    except ValueError:
        return False


def mdreport(workdir, *args):
    return subprocess.run([os.path.join(BUILD, "mdreport"), *args], cwd=workdir, capture_output=True,
                          text=True, timeout=30, check=True).stdout


def file_figures(workdir):
    """March's energy, peak and the mean of the monthly peaks, from the month files."""
    rows = [json.loads(line) for line in mdreport(workdir, "json", "MAR2024.DAT").split("\n") if line]
    readings = [r["channel1_kW"] for r in rows if r["channel1_kW"] is not None]
    summary = json.loads(mdreport(workdir, "summary", "--json", "FEB2024.DAT", "MAR2024.DAT"))
    return sum(readings) / 4, max(readings), summary["peak_mean"]["channel1_mean_peak"]


def retained(broker, topic):
    """What the broker keeps on topic, as a subscriber that comes now gets it."""
    out = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", topic, "-C", "1",
                          "-W", "5"], capture_output=True, text=True, timeout=10)
    return out.stdout.strip()


def check_discovery(sub, version):
    configs = {t: json.loads(p) for t, p in sub.messages() if t.startswith("homeassistant/")}
    check(len(configs) == 13, f"thirteen discovery documents: {sorted(configs)}")
    for topic, config in configs.items():
        errors = schema_errors(config)
        check(not errors, f"{topic} follows Home Assistant's schema: {errors}")
        state = sub.messages(config["state_topic"])
        if not check(state, f"{topic}: its state topic {config['state_topic']} carries values"):
            continue
        value = render(config["value_template"], state[-1])
        if "state_class" in config:
            check(numeric_or_none(value), f"{topic} renders a number or None: {value!r}")
        if config.get("device_class") == "enum":
            check(value in config["options"] or value == "None", f"{topic} renders one of its options: {value!r}")
    device = next(iter(configs.values()), {}).get("device", {})
    check(device.get("model") == "Regulator maxima RM-8", f"the model is mdsim's identification: {device}")
    check(device.get("sw_version") == version, f"sw_version is mdstation --version's {version}: {device}")
    energy = configs.get(f"homeassistant/sensor/{PREFIX}/energy/config", {})
    check(energy.get("device_class") == "energy" and energy.get("state_class") == "total_increasing"
          and energy.get("unit_of_measurement") == "kWh", f"the energy sensor suits the Energy dashboard: {energy}")


def march_energies(sub):
    return [v["energy_kWh"] for v in map(json.loads, sub.messages(f"{PREFIX}/month")) if v["month"] == "2024-03"]


def stop(station):
    station.send_signal(signal.SIGTERM)
    return check(station.exit_code(10.0) == 0, "SIGTERM ends the station with exit code 0")


def check_against_files(workdir, broker, when):
    month = json.loads(retained(broker, f"{PREFIX}/month") or "{}")
    energy, peak, mean = file_figures(workdir)
    check(month.get("month") == "2024-03", f"{when}: the running month is March: {month}")
    check(month.get("energy_kWh") == energy,
          f"{when}: the energy is the sum of channel 1 / 4: {month.get('energy_kWh')} and {energy}")
    check(month.get("peak_kW") == peak, f"{when}: the peak is the highest quarter hour: {month} and {peak}")
    check(month.get("twelve_month_mean_kW") == mean and month.get("twelve_month_months") == 2,
          f"{when}: the mean of the monthly peaks is mdreport summary's {mean}: {month}")


def discovery_and_month(workdir):
    version = subprocess.run([os.path.join(BUILD, "mdstation"), "--version"], capture_output=True,
                             text=True, timeout=10).stdout.split()[-1]
    sim = Simulator(BUILD, workdir, SIM_ARGS)
    broker = Broker(workdir, "ha")
    sub = Subscriber(broker, workdir, [f"{PREFIX}/#", "homeassistant/#"])
    station = None
    try:
        if not check(sim.path and broker.started, "mdsim and mosquitto are there"):
            return
        station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url(PREFIX), sim.path], "first")
        check(sub.wait(f"{PREFIX}/status", lambda s: s[-1:] == ["online"], 15.0), "status online")
        check(sub.wait(f"{PREFIX}/record", lambda r: len(r) >= 96 + 42, 40.0),
              "the previous month's last day and March's records come")
        check(wait_for(lambda: len(march_energies(sub)) >= 4, 30.0), "the month's figures follow the records")
        check_discovery(sub, version)
        if not stop(station):
            return
        check_against_files(workdir, broker, "after the first run")
        before = march_energies(sub)

        station = HeadlessStation(BUILD, workdir, ["--mqtt", broker.url(PREFIX), sim.path], "second")
        check(wait_for(lambda: len(march_energies(sub)) >= len(before) + 3, 40.0),
              "after a restart the figures come again, with the records")
        if not stop(station):
            return
        energies = march_energies(sub)
        check(all(a <= b for a, b in zip(energies, energies[1:])),
              f"the energy never steps back within the month, across the restart too: {energies}")
        check(energies[len(before)] >= before[-1], f"the restart goes on from the files: {energies}")
        check_against_files(workdir, broker, "after the restart")
    finally:
        if station:
            station.close()
        sub.close()
        broker.close()
        sim.close()


def docs_text():
    with open(DOCS) as f:
        return f.read()


def yaml_blocks():
    return [yaml.safe_load(block) for block in re.findall(r"```yaml\n(.*?)```", docs_text(), re.S)]


def yaml_sensors():
    return [s for block in yaml_blocks() if "mqtt" in block for s in block["mqtt"]["sensor"]]


def documented_event():
    """The event payload of docs/feed.md, the one the unit tests prove the feed writes."""
    block = re.search(r"```json event\n(.*?)```", docs_text(), re.S)
    return json.loads(block.group(1)) if block else {}


def check_automations(sensors):
    """The automation's trigger is a station's event topic, and its condition
    and message render against event payloads as Home Assistant renders them."""
    automations = [a for block in yaml_blocks() if "automation" in block for a in block["automation"]]
    if not check(automations, "docs/feed.md shows an automation"):
        return
    prefixes = {s["state_topic"].rsplit("/", 1)[0] for s in sensors}
    warning = documented_event()
    check(warning.get("event") in ("warning-above", "warning-peak"), f"the documented event is a warning: {warning}")
    peak = dict(warning, event="warning-peak")
    stage = dict(warning, event="stage", level=None)
    for automation in automations:
        triggers = automation.get("triggers", [])
        topics = [t.get("topic") for t in triggers if t.get("trigger") == "mqtt"]
        check(topics and all(t.rsplit("/", 1)[0] in prefixes and t.endswith("/event") for t in topics),
              f"{automation.get('alias')} is triggered by a station's PREFIX/event: {topics}")
        conditions = [c["value_template"] for c in automation.get("conditions", [])]

        def passes(payload):
            trigger = {"payload_json": payload, "payload": json.dumps(payload), "topic": topics[0] if topics else ""}
            return all(str(jinja2.Environment().from_string(c).render(trigger=trigger)).strip() == "True"
                       for c in conditions)
        check(passes(warning) and passes(peak), f"{automation.get('alias')} takes both warnings")
        check(not passes(stage), f"{automation.get('alias')} leaves other events alone")
        actions = automation.get("actions", [])
        check(actions and all(a.get("action", "").startswith("notify.mobile_app_") for a in actions),
              f"{automation.get('alias')} notifies a phone: {actions}")
        for action in actions:
            for payload in (warning, peak):
                message = jinja2.Environment().from_string(action["data"]["message"]).render(
                    trigger={"payload_json": payload})
                numbers = (str(payload["projected_power"]), str(payload["power"]))
                check(all(n in message for n in numbers) and "None" not in message,
                      f"the message says the projection and the power: {message!r}")
            check(str(warning["level"]) in jinja2.Environment().from_string(action["data"]["message"]).render(
                trigger={"payload_json": warning}), "the message of a warning-above names its level")


def discovery_examples():
    """The discovery documents shown under their topic, indented."""
    found = re.findall(r"^    homeassistant/sensor/\S+/config\n((?:     ?\S.*\n)+)", docs_text(), re.M)
    return [json.loads("".join(line.strip() for line in block.split("\n"))) for block in found]


def docs_yaml(workdir):
    sensors = yaml_sensors()
    check(len(sensors) >= 3, f"docs/feed.md has its YAML sensors: {len(sensors)}")
    # The month before its first quarter hour in either tariff, and a record.
    payloads = {
        "live": json.dumps({"clock": "2027-03-01T00:03:00+01:00", "period_seconds": 180, "power": 217,
                            "average_power": 192, "percent": None, "stage": 0, "tariff": "NT",
                            "max_vt": {"power": None, "time": None}, "max_nt": {"power": None, "time": None},
                            "link": "*"}),
        "record": json.dumps({"end": "2027-03-01T00:15:00+01:00", "channel1_kW": 127, "channel2_kW": 51,
                              "difference_kW": 76}),
        "month": json.dumps({"month": "2027-03", "energy_kWh": 0.0, "peak_kW": None, "peak_end": None,
                             "twelve_month_mean_kW": None, "twelve_month_months": 0}),
    }
    examples = discovery_examples()
    check(examples, "docs/feed.md shows a discovery document")
    for example in examples:
        errors = schema_errors(example)
        check(not errors, f"the discovery example follows Home Assistant's schema: {errors}")
    check_automations(sensors)
    for sensor in sensors:
        errors = schema_errors(sensor)
        check(not errors, f"{sensor.get('name')} follows Home Assistant's schema: {errors}")
        payload = payloads[sensor["state_topic"].rsplit("/", 1)[-1]]
        value = render(sensor["value_template"], payload)
        if sensor.get("device_class") == "power" or "state_class" in sensor:
            check(numeric_or_none(value), f"{sensor.get('name')} renders a number or None: {value!r}")
        if "json_attributes_template" in sensor:
            attributes = render(sensor["json_attributes_template"], payload)
            check(isinstance(json.loads(attributes), dict), f"{sensor.get('name')}'s attributes: {attributes}")


SCENARIOS = {"discovery_and_month": discovery_and_month, "docs_yaml": docs_yaml}


def main(names):
    if names != ["--list"] and not have_broker():
        print("skip: mosquitto, mosquitto_sub or mosquitto_passwd is not installed")
        return 0
    return scenarios_main(BUILD, SCENARIOS, names, "integ_ha_", tmux_needed=False, open_to_others=True,
                          binaries=("mdsim", "mdstation", "mdreport"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[2:]))
