#!/usr/bin/env python3
"""Boots Vexa.efi in QEMU with OVMF once and runs a table of command lines.

The shared table of cases (tests/e2e/cases/common.txt, also run by the host
end-to-end test) becomes a startup.nsh on a FAT image: every case runs in a
working directory of its own, with its console output redirected to a file
and its %lasterror% saved beside it. The runtime smoke image and the adapter
test driver run in the same boot. After QEMU powers off, the results come back out of the image and are
compared with the expectations. QEMU is killed by its process id when it
does not finish in time or when the firmware reports a CPU exception.

Standard library only; needs qemu-system-x86_64, OVMF and mtools.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases as casefile  # noqa: E402

OVMF_DIRS = ["/usr/share/OVMF", "/usr/share/ovmf", "/usr/share/qemu"]
ANSI = re.compile(r"\x1b\[[0-9;=?]*[A-Za-z]")
# Characters that the shell script itself would interpret.
SHELL_SPECIAL = set("%#<>|")

SMOKE_ARGS = 'alpha "two words" ^"quoted x^^y'
SMOKE_INPUT = "yes\r\nsecond line\r\n"
SMOKE_ENV = ("SMOKEVAR", "Hello-Env")

# The adapter test driver: a script from a file and one from standard input
# (both UCS-2, as the shell writes and redirects them); the second ends with
# an error line.
ZYLTEST_FILE_SCRIPT = "# adapters on this board, and the q35 host bridge's ids\nlist\nconfig read 0:0.0 0\n"
ZYLTEST_STDIN_SCRIPT = "list\r\nbogus\r\n"
ZYLTEST_LIST = re.compile(r"ok (\d+)\n((?:  [0-9A-F:.]+ [0-9A-F]{4}:[0-9A-F]{4} [-0-9]+ .*\n)*)")


def find_ovmf(name):
    for d in OVMF_DIRS:
        path = os.path.join(d, name)
        if os.path.isfile(path):
            return path
    return None


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def dos_path(*parts):
    return "fs0:\\" + "\\".join(parts)


def build_script(cases, smoke, zyltest):
    lines = ["@echo -off", "fs0:"]
    for case in cases:
        lines += [
            "cd \\work\\" + case.name,
            "%s %s >a %s" % (dos_path("Vexa.efi"), case.args, dos_path("results", case.name + ".out")),
            "set -v ST %lasterror%",
            "echo %%ST%% >a %s" % dos_path("results", case.name + ".st"),
        ]
    if smoke:
        lines += [
            "cd \\work\\smoke",
            "set -v %s %s" % SMOKE_ENV,
            "%s %s < %s >a %s"
            % (dos_path("RtSmoke.efi"), SMOKE_ARGS, dos_path("smoke-in.txt"), dos_path("results", "smoke.out")),
            "set -v ST %lasterror%",
            "echo %%ST%% >a %s" % dos_path("results", "smoke.st"),
        ]
    if zyltest:
        lines += ["cd \\work\\zyltest"]
        for name, redirect in (("zyltest-file", "list.txt"), ("zyltest-stdin", "< " + dos_path("zyltest-in.txt"))):
            lines += [
                "%s %s >a %s" % (dos_path("zyltest.efi"), redirect, dos_path("results", name + ".out")),
                "set -v ST %lasterror%",
                "echo %%ST%% >a %s" % dos_path("results", name + ".st"),
            ]
    lines += ["echo done >a " + dos_path("results", "done.txt"), "reset -s"]
    return "".join(line + "\r\n" for line in lines)


def copy_in(work, fat, name, data):
    local = os.path.join(work, os.path.basename(name))
    with open(local, "wb") as f:
        f.write(data)
    run(["mcopy", "-i", fat, local, "::" + name])


def build_image(work, image, smoke, cases, zyltest=None):
    fat = os.path.join(work, "fat.img")
    with open(fat, "wb") as f:
        f.truncate(64 * 1024 * 1024)
    run(["mformat", "-i", fat, "::"])
    run(["mcopy", "-i", fat, image, "::Vexa.efi"])
    run(["mmd", "-i", fat, "::results", "::work"])
    for case in cases:
        run(["mmd", "-i", fat, "::work/" + case.name])
    if smoke:
        run(["mcopy", "-i", fat, smoke, "::RtSmoke.efi"])
        run(["mmd", "-i", fat, "::work/smoke", "::work/smoke/sub"])
        # The shell reads redirected input as UCS-2 text (a BOM would come
        # through as a character).
        files = {
            "smoke-in.txt": SMOKE_INPUT.encode("utf-16-le"),
            "work/smoke/ro.txt": b"read only\n",
            "work/smoke/sub/inner.txt": b"inner file\n",
        }
        for name, data in files.items():
            copy_in(work, fat, name, data)
        run(["mattrib", "-i", fat, "+r", "::work/smoke/ro.txt"])
    if zyltest:
        run(["mcopy", "-i", fat, zyltest, "::zyltest.efi"])
        run(["mmd", "-i", fat, "::work/zyltest"])
        # The file as the shell's own redirection or editor writes one.
        copy_in(work, fat, "work/zyltest/list.txt", b"\xff\xfe" + ZYLTEST_FILE_SCRIPT.encode("utf-16-le"))
        copy_in(work, fat, "zyltest-in.txt", ZYLTEST_STDIN_SCRIPT.encode("utf-16-le"))
    script = os.path.join(work, "startup.nsh")
    with open(script, "w", newline="") as f:
        f.write(build_script(cases, smoke, zyltest))
    run(["mcopy", "-i", fat, script, "::startup.nsh"])
    return fat


class Serial:
    """Reads QEMU's serial console, presses a key at the shell's countdown
    and watches for a CPU exception."""

    def __init__(self, proc, log_path):
        self.proc = proc
        self.text = ""
        self.key_sent = False
        self.key_time = None
        self.exception = False
        self.kvm_failed = False
        self.log = open(log_path, "w", encoding="latin-1")
        self.thread = threading.Thread(target=self.pump, daemon=True)
        self.thread.start()

    def pump(self):
        while True:
            chunk = self.proc.stdout.read1(4096) if hasattr(self.proc.stdout, "read1") else self.proc.stdout.read(1)
            if not chunk:
                break
            piece = chunk.decode("latin-1")
            self.log.write(piece)
            self.log.flush()
            self.text += piece
            plain = ANSI.sub("", self.text[-4000:])
            if not self.key_sent and "any other key to continue" in plain:
                self.key_sent = True
                self.key_time = time.monotonic()
                try:
                    self.proc.stdin.write(b" ")
                    self.proc.stdin.flush()
                except OSError:
                    pass
            if "!!!! X64 Exception" in plain or "ASSERT [" in plain:
                self.exception = True
            if "KVM internal error" in plain:
                self.kvm_failed = True
        self.log.close()


def crash_location(serial_text, map_path):
    """Names the function behind the exception from RIP and ImageBase."""
    plain = ANSI.sub("", serial_text)
    rip = re.search(r"RIP\s*-\s*([0-9A-Fa-f]+)", plain)
    base = re.search(r"ImageBase=([0-9A-Fa-f]+)", plain)
    if not rip or not base:
        return None
    offset = int(rip.group(1), 16) - int(base.group(1), 16)
    where = "RIP - ImageBase = 0x%X" % offset
    if map_path and os.path.isfile(map_path):
        preferred, best = None, None
        with open(map_path, encoding="latin-1") as f:
            for line in f:
                m = re.search(r"Preferred load address is ([0-9A-Fa-f]+)", line)
                if m:
                    preferred = int(m.group(1), 16)
                m = re.match(r"\s*[0-9A-Fa-f]{4}:[0-9A-Fa-f]{8}\s+(\S+)\s+([0-9A-Fa-f]{16})\s", line)
                if m and preferred is not None:
                    rva = int(m.group(2), 16) - preferred
                    if rva <= offset and (best is None or rva > best[0]):
                        best = (rva, m.group(1))
        if best:
            where += " in %s+0x%X" % (best[1], offset - best[0])
    return where


KVM_FAILED = "KVM failed"


def boot(work, fat, code, vars_template, timeout, map_path, kvm=True):
    vars_fd = os.path.join(work, "vars.fd")
    shutil.copyfile(vars_template, vars_fd)
    cmd = [
        "qemu-system-x86_64", "-machine", "q35", "-m", "256", "-smp", "1",
        "-nodefaults", "-no-reboot", "-display", "none", "-serial", "stdio",
        "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + code,
        "-drive", "if=pflash,format=raw,unit=1,file=" + vars_fd,
        "-drive", "file=%s,format=raw,if=ide" % fat,
    ]
    if kvm and os.access("/dev/kvm", os.R_OK | os.W_OK):
        cmd[1:1] = ["-accel", "kvm"]
    started = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    serial = Serial(proc, os.path.join(work, "serial.log"))
    deadline = time.monotonic() + timeout
    failure = None
    while proc.poll() is None:
        if serial.kvm_failed:
            failure = KVM_FAILED
            break
        if serial.exception:
            time.sleep(0.5)  # let the register dump arrive
            failure = "the firmware reported a CPU exception"
            break
        if time.monotonic() > deadline:
            failure = "QEMU did not power off within %d s (hang?)" % timeout
            break
        time.sleep(0.05)
    if failure:
        proc.kill()  # by its process id
        proc.wait()
        serial.thread.join(2)
        if failure == KVM_FAILED:
            return failure
        tail = ANSI.sub("", serial.text)[-1500:]
        where = crash_location(serial.text, map_path) if serial.exception else None
        return "%s%s\n--- serial console (end) ---\n%s" % (failure, " (%s)" % where if where else "", tail)
    serial.thread.join(2)
    if serial.key_time is not None:
        print("boot test: shell reached after %.1f s, script and power-off took %.1f s"
              % (serial.key_time - started, time.monotonic() - serial.key_time))
    if proc.returncode != 0:
        return "QEMU exited with status %d" % proc.returncode
    return None


def read_result(root, *parts, console=False):
    """A file brought back from the image; console text (redirected output,
    where line feeds went out as CR LF) gets its line feeds back."""
    path = os.path.join(root, *parts)
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    return text.replace("\r\n", "\n") if console else text


def check_case(case, out_dir):
    problems = []
    output = read_result(out_dir, "results", case.name + ".out", console=True)
    status_text = read_result(out_dir, "results", case.name + ".st", console=True)
    if output is None or status_text is None:
        return ["no result: the script stopped before this case"]
    try:
        status = int(status_text.strip(), 16)
    except ValueError:
        return ["unreadable status %r" % status_text]
    files = {}

    def read_file(name):
        if name not in files:
            files[name] = read_result(out_dir, "work", case.name, *name.split("/"))
        return files[name]

    problems += casefile.check(case, status, output, read_file)
    return problems


def check_smoke(out_dir):
    output = read_result(out_dir, "results", "smoke.out", console=True)
    status_text = read_result(out_dir, "results", "smoke.st", console=True)
    if output is None or status_text is None:
        return ["no result: the smoke image did not finish"]
    problems = [line for line in output.splitlines() if line.startswith("FAIL")]
    if "smoke: all passed" not in output:
        problems.append("no closing line; output:\n" + output)
    if status_text.strip() != "0x0":
        problems.append("status %s" % status_text.strip())
    if "smoke: all passed\natexit handler ran\n" not in output:
        problems.append("the atexit handler did not run after main")
    if read_result(out_dir, "work", "smoke", "left.txt") != "kept after exit\n":
        problems.append("a file left open at exit was not flushed and closed")
    return problems


def check_zyltest(out_dir, name, expect_status, tail, echoed=()):
    """The list answer's shape (QEMU's own network functions or none), then
    the lines after it. The console echoes what it reads from redirected
    input: those lines are dropped first."""
    output = read_result(out_dir, "results", name + ".out", console=True)
    status_text = read_result(out_dir, "results", name + ".st", console=True)
    if output is None or status_text is None:
        return ["no result: the driver did not finish"]
    output = "".join(line for line in output.splitlines(True) if line.rstrip("\n") not in echoed)
    problems = []
    m = ZYLTEST_LIST.match(output)
    if not m:
        problems.append("no list answer; output:\n" + output)
    else:
        count = int(m.group(1))
        if len(m.group(2).splitlines()) != count:
            problems.append("list counted %d adapters but printed:\n%s" % (count, m.group(2)))
        if output[m.end():] != tail:
            problems.append("after the list %r, expected %r" % (output[m.end():], tail))
    if status_text.strip() != expect_status:
        problems.append("status %s, expected %s" % (status_text.strip(), expect_status))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", required=True, help="Vexa.efi")
    parser.add_argument("--smoke", help="the runtime smoke image (RtSmoke.efi)")
    parser.add_argument("--map", help="the map file of Vexa.efi, to name the function of a crash")
    parser.add_argument("--zyltest", help="the adapter test driver image (zyltest.efi)")
    parser.add_argument("--cases", required=True, help="the shared table of cases")
    parser.add_argument("--only", action="append", help="run only the named cases")
    parser.add_argument("--ovmf-code", default=find_ovmf("OVMF_CODE_4M.fd"))
    parser.add_argument("--ovmf-vars", default=find_ovmf("OVMF_VARS_4M.fd"))
    parser.add_argument("--timeout", type=int, default=120, help="seconds before QEMU is killed")
    parser.add_argument("--keep", help="keep the image and results in this directory")
    args = parser.parse_args()

    for tool in ("qemu-system-x86_64", "mformat", "mcopy", "mmd", "mattrib"):
        if shutil.which(tool) is None:
            print("missing %s (scripts/install-uefi-deps installs it)" % tool)
            return 2
    if not args.ovmf_code or not args.ovmf_vars:
        print("OVMF not found (scripts/install-uefi-deps installs it)")
        return 2

    cases = [c for c in casefile.load(args.cases) if c.runs_on("uefi")]
    if args.only:
        cases = [c for c in cases if c.name in args.only]
    for case in cases:
        bad = SHELL_SPECIAL.intersection(case.args)
        if bad:
            print("case %s: the shell would interpret %s in its arguments" % (case.name, "".join(sorted(bad))))
            return 2
        if any(w.startswith("-?") for w in case.args.replace('"', " ").replace("^", "").split()):
            print("case %s: the shell turns a -? word into its own help command (mark it only: host)" % case.name)
            return 2

    started = time.monotonic()
    work = args.keep or tempfile.mkdtemp(prefix="vexa-uefi-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    try:
        fat = build_image(work, args.image, args.smoke, cases, args.zyltest)
        failure = boot(work, fat, args.ovmf_code, args.ovmf_vars, args.timeout, args.map)
        if failure == KVM_FAILED:
            # A host whose KVM cannot run the firmware: the same boot,
            # emulated (the image is untouched: the firmware never started).
            print("boot test: KVM failed on this host; booting without it")
            failure = boot(work, fat, args.ovmf_code, args.ovmf_vars, args.timeout, args.map, kvm=False)
        out_dir = os.path.join(work, "out")
        os.makedirs(out_dir)
        subprocess.run(["mcopy", "-s", "-n", "-i", fat, "::results", "::work", out_dir],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        failed = 0
        if not failure and read_result(out_dir, "results", "done.txt") is None:
            failure = "the script stopped before its end"
        if failure:
            print("FAIL boot: " + failure)
            failed += 1
        results = [(c.name, check_case(c, out_dir)) for c in cases]
        if args.smoke:
            results.append(("runtime-smoke", check_smoke(out_dir)))
        if args.zyltest:
            results.append(("zyltest-file", check_zyltest(out_dir, "zyltest-file", "0x0", "ok 0x29C08086\n")))
            results.append(("zyltest-stdin", check_zyltest(out_dir, "zyltest-stdin", "0x1",
                                                           'error 0x00000001 unknown command "bogus"\n',
                                                           echoed=ZYLTEST_STDIN_SCRIPT.split())))
        for name, problems in results:
            if problems:
                failed += 1
                print("FAIL %s" % name)
                for p in problems:
                    print("    " + p.replace("\n", "\n    "))
            else:
                print("ok   %s" % name)
        elapsed = time.monotonic() - started
        passed = len(results) - sum(1 for _, p in results if p)
        print("boot test: one boot, %.1f s wall time" % elapsed)
        print("%d passed, %d failed" % (passed, failed))
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
