#!/usr/bin/env python3
"""The Windows tidelark-cli.exe (under Wine) and the Linux tidelark-cli, on
copies of the same folder: the same capture times, the same planned names,
and after --apply the same files under the same names.

Usage: agree_with_linux.py WINE_RUN WINDOWS_CLI LINUX_CLI FIXTURES WORK_DIR
Exits 77 (skipped) when LINUX_CLI is empty."""

import hashlib
import json
import os
import shutil
import subprocess
import sys


def main():
    wine_run, windows_cli, linux_cli, fixtures, work = sys.argv[1:6]
    if not linux_cli or not os.path.exists(linux_cli):
        print("skipped: no Linux tidelark-cli to compare with (set TIDELARK_LINUX_CLI)")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    source = os.path.join(work, "source")
    os.makedirs(source)
    for folder, _, names in os.walk(os.path.join(fixtures, "real")):
        for name in names:
            if not os.path.exists(os.path.join(source, name)):
                shutil.copy2(os.path.join(folder, name), os.path.join(source, name))
    # Files without metadata: named after their file times, two of them in
    # the same second (numbered), one with a name outside ASCII.
    made = [("a.jpg", 1700000000), ("b.jpg", 1700000000), ("c.png", 1600000000), ("caf\u00e9.jpg", 1500000000)]
    for name, when in made:
        with open(os.path.join(source, name), "wb") as out:
            out.write(name.encode())
        os.utime(os.path.join(source, name), (when, when))
    # A photo with its capture time under a name outside ASCII.
    exif_photos = sorted(n for n in os.listdir(source) if n.endswith(".jpg") and n[0].isupper())
    shutil.copy2(os.path.join(source, exif_photos[0]), os.path.join(source, "\u65e5\u672c \u00dcber.jpg"))
    linux_dir = os.path.join(work, "linux")
    windows_dir = os.path.join(work, "windows")
    shutil.copytree(source, linux_dir)
    shutil.copytree(source, windows_dir)

    home = os.path.join(work, "home")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_CACHE_HOME=home + "/cache",
               XDG_STATE_HOME=home + "/state", XDG_DATA_HOME=home + "/data", NO_COLOR="1")
    # A prefix of this test's own: its settings are the defaults.
    win_env = dict(env, WINEPREFIX=os.path.join(os.path.dirname(work), "wine-prefix-cli"))

    # That prefix's settings from an earlier run give way to the defaults.
    users = os.path.join(win_env["WINEPREFIX"], "drive_c", "users")
    for user in os.listdir(users) if os.path.isdir(users) else []:
        old = os.path.join(users, user, "AppData", "Local", "com.wendmoor.tidelark", "config.json")
        if os.path.exists(old):
            os.remove(old)

    def linux(*args):
        return subprocess.run([linux_cli, *args], env=env, capture_output=True, text=True, timeout=300)

    def windows(*args):
        return subprocess.run([wine_run, windows_cli, *args], env=win_env, capture_output=True, text=True,
                              timeout=300)

    windows_path = "Z:" + windows_dir.replace("/", "\\")
    failures = []

    def check(what, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)
            print(detail)

    def by_name(entries, key="name"):
        return {e[key]: e for e in entries}

    lin_scan = linux("scan", "--json", linux_dir)
    win_scan = windows("scan", "--json", windows_path)
    check("scan runs on both", lin_scan.returncode == 0 and win_scan.returncode == 0,
          lin_scan.stderr + win_scan.stderr)
    lin_files = by_name(json.loads(lin_scan.stdout))
    win_files = by_name(json.loads(win_scan.stdout))
    check("scan finds the same files", sorted(lin_files) == sorted(win_files),
          f"linux {sorted(lin_files)}\nwindows {sorted(win_files)}")
    for name in sorted(set(lin_files) & set(win_files)):
        fields = ("date_taken", "date_taken_source", "date_modified", "size", "ext")
        a = {f: lin_files[name][f] for f in fields}
        b = {f: win_files[name][f] for f in fields}
        check(f"scan agrees on {name}", a == b, f"linux {a}\nwindows {b}")
    # The folder given with forward slashes is the same folder.
    slashed = windows("scan", "--json", windows_path.replace("\\", "/"))
    check("a C:/ form of the folder scans the same", slashed.returncode == 0 and
          sorted(by_name(json.loads(slashed.stdout or "[]"))) == sorted(win_files), slashed.stderr)

    lin_plan = linux("rename", "--json", linux_dir)
    win_plan = windows("rename", "--json", windows_path)
    plans = []
    for run in (lin_plan, win_plan):
        entries = json.loads(run.stdout)["entries"] if run.stdout else []
        plans.append(sorted((e["old_name"], e["new_name"]) for e in entries))
    # Names that differ only in case are one name to Windows: there the
    # later of them is numbered; every other name is the same.
    folded = {}
    for _, new in plans[0]:
        folded.setdefault(new.upper(), []).append(new)
    case_twins = {new for group in folded.values() if len(group) > 1 for new in group}
    twin_sources = {old for old, new in plans[0] if new in case_twins}
    same = [p for p in plans[0] if p[0] not in twin_sources] == [p for p in plans[1] if p[0] not in twin_sources]
    check("the planned names are the same", same and plans[0],
          f"linux {plans[0]}\nwindows {plans[1]}\n{lin_plan.stderr}{win_plan.stderr}")
    # The Linux planner takes a stem once per group, so its plan may hold no
    # such pair any more; Windows must never.
    win_names = [new.upper() for _, new in plans[1]]
    check("Windows plans no two names that differ only in case", len(set(win_names)) == len(win_names),
          f"windows {plans[1]}")

    lin_apply = linux("rename", "--apply", linux_dir)
    win_apply = windows("rename", "--apply", windows_path)
    check("--apply runs on both", lin_apply.returncode == 0 and win_apply.returncode == 0,
          lin_apply.stdout + lin_apply.stderr + win_apply.stdout + win_apply.stderr)

    def listing(folder):
        out = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                out[name] = hashlib.sha256(f.read()).hexdigest()
        return out

    lin_disk, win_disk = listing(linux_dir), listing(windows_dir)
    before = listing(source)
    for system, plan, disk in (("Linux", plans[0], lin_disk), ("Windows", plans[1], win_disk)):
        wanted = {new: before[old] for old, new in plan}
        wanted.update({name: digest for name, digest in before.items() if name not in dict(plan)})
        check(f"on {system} each file is under the name its plan gave", disk == wanted,
              f"missing {sorted(set(wanted) - set(disk))}\nextra {sorted(set(disk) - set(wanted))}")
    check("the same files under the same names on both, case twins aside",
          {n: d for n, d in lin_disk.items() if n not in case_twins} ==
          {n: d for n, d in win_disk.items() if n not in case_twins and n not in
           {new for old, new in plans[1] if old in twin_sources}},
          f"only linux {sorted(set(lin_disk) - set(win_disk))}\nonly windows {sorted(set(win_disk) - set(lin_disk))}")
    check("no file lost", sorted(lin_disk.values()) == sorted(before.values()) and
          sorted(win_disk.values()) == sorted(before.values()))

    # A date format with ":" would write alternate data streams on Windows:
    # refused before any file moves, each file named.
    colon = os.path.join(work, "colon")
    os.makedirs(colon)
    for name in ("a.jpg", "c.png"):
        shutil.copy2(os.path.join(source, name), os.path.join(colon, name))
    refused = windows("rename", "--format", "YYYY-MM-DD HH:mm:ss", "--apply", "Z:" + colon.replace("/", "\\"))
    check("a date format yielding \":\" is refused, naming each file, nothing renamed",
          refused.returncode != 0 and sorted(os.listdir(colon)) == ["a.jpg", "c.png"] and
          all(f"{name} ->" in refused.stdout for name in ("a.jpg", "c.png")) and "nothing renamed" in refused.stderr,
          refused.stdout + refused.stderr)

    undo = windows("undo")
    check("undo on Windows gives back the old names", undo.returncode == 0 and listing(windows_dir) == listing(source),
          undo.stdout + undo.stderr)
    # Settings: config.json under LocalAppData\com.wendmoor.tidelark of the
    # prefix's user, read back by the next run.
    changed = windows("config", "set", "date_format", "YYYY.MM.DD HHmmss")
    read_back = windows("config", "get", "date_format")
    stored = [os.path.join(users, user, "AppData", "Local", "com.wendmoor.tidelark", "config.json")
              for user in os.listdir(users)]
    stored = [path for path in stored if os.path.exists(path)]
    check("a setting is saved in LocalAppData and read back",
          changed.returncode == 0 and read_back.stdout.strip() == "YYYY.MM.DD HHmmss" and len(stored) == 1 and
          json.load(open(stored[0], encoding="utf-8")).get("date_format") == "YYYY.MM.DD HHmmss",
          changed.stdout + changed.stderr + read_back.stdout + read_back.stderr + str(stored))

    print(f"{len(failures)} failed" if failures else "all agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
