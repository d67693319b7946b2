#!/usr/bin/env bash
# How long each stage of the show lasts in virtual seconds on each machine, from the traces of
# headless runs with the bundled pictures at --time 12:00:00.00: the pictures, the start-up
# pauses, the attract loop's first pass (with a key 1 s into it), the whole default run, and
# every transition from its open or close event to the next step. Virtual time does not
# depend on the host, so these figures change only when the show's timing does. Prints two
# Markdown tables.
#
#     bench/stage_times.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
quadshow=$build/quadshow
pictures=$(cd "$(dirname "$0")/../pictures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
machines=(486 pentium fast)
for m in "${machines[@]}"; do
  run=("$quadshow" --frontend headless --dir "$pictures" --time 12:00:00.00 --machine "$m")
  "${run[@]}" --trace "$work/$m.jsonl" >/dev/null
  for slot in 1 2 3 4 5 6 7 8 9 10; do
    "${run[@]}" --open "$slot" --keys "@14:Esc" --trace "$work/$m-open-$slot.jsonl" >/dev/null
  done
  for slot in 1 2 3 4; do
    "${run[@]}" --close "$slot" --trace "$work/$m-close-$slot.jsonl" >/dev/null
  done
done
python3 - "$work" "${machines[@]}" <<'PY'
import json, sys
work, machines = sys.argv[1], sys.argv[2:]
def events(name):
    return [json.loads(line) for line in open(f"{work}/{name}.jsonl")]
def stages(evs):
    return {e["step"]: e["t"] for e in evs if e["event"] == "stage"}
def after(evs, kind):
    at = next(i for i, e in enumerate(evs) if e["event"] == kind)
    end = next(e["t"] for e in evs[at:] if e["event"] == "stage")
    return evs[at]["name"], end - evs[at]["t"]
print("| stage | " + " | ".join(machines) + " |")
print("|---|" + "---|" * len(machines))
rows = [('"schutz.los" (text header, packed, with palette)', 3, 4),
        ('"wirkungs.los" (PCX, with palette)', 7, 8),
        ('"sinn.los" (text header, raw)', 10, 11),
        ('"nutz.los" (PCX)', 11, 12),
        ("the first start-up pause", 6, 7),
        ("the second start-up pause", 9, 10),
        ("the attract loop's first pass, a key 1 s into it", 14, 15)]
all_stages = {m: stages(events(m)) for m in machines}
for what, begin, end in rows:
    print(f"| {what} | " + " | ".join(f"{all_stages[m][end] - all_stages[m][begin]:.3f}" for m in machines) + " |")
ends = {m: next(e["t"] for e in events(m) if e["event"] == "exit") for m in machines}
print("| the whole default headless run | " + " | ".join(f"{ends[m]:.2f}" for m in machines) + " |")
print()
print("| slot | transition | " + " | ".join(machines) + " |")
print("|---|---|" + "---|" * len(machines))
for kind, slots in (("open", range(1, 11)), ("close", range(1, 5))):
    for slot in slots:
        figures = [after(events(f"{m}-{kind}-{slot}"), kind) for m in machines]
        print(f"| {kind} {slot} | `{figures[0][0]}` | " + " | ".join(f"{t:.3f}" for _, t in figures) + " |")
PY
