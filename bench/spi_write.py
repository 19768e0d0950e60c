#!/usr/bin/env python3
"""Cost of writing 16 MiB images to the simulated board's flash.

For k differing 4 KiB blocks out of the flash (k = 0, 1, 1 %, 10 %, all but
the descriptor's block; contiguous and scattered) the script writes an image
with `vexa -F image.bin -Y` on a fresh default board and prints, per case:
the SPI cycles by type, erases, bytes programmed and modelled flash time the
board logged, the same for the least the hardware needs for the same result
(erase only blocks that need a 0->1 change, program only the bytes that
change, read the flash once to compare and read back what was written), the
ratio of the two flash times, and the tool's CPU time and peak memory.

Usage: bench/spi_write.py [path/to/vexa] [path/to/fparts.txt]
"""
import os
import random
import re
import subprocess
import sys
import tempfile

BLOCK = 4096
READ_NS_PER_64 = 30_000
PROGRAM_NS_PER_64 = 300_000
ERASE_NS = 45_000_000


def run(vexa, board, work, args):
    env = dict(os.environ, VEXA_BOARD=board)
    cmd = ["/usr/bin/time", "-f", "%U %S %M", vexa] + args
    p = subprocess.run(cmd, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    user, system, peak = p.stderr.strip().splitlines()[-1].split()
    return p.returncode, float(user) + float(system), int(peak)


def last_counts(board):
    with open(os.path.join(board, "events.log")) as f:
        lines = [l for l in f if l.startswith("spi cycles ")]
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", lines[-1])}


def chunks64(offsets):
    """Number of 64-byte program cycles that the given byte offsets need."""
    return len({o // 64 for o in offsets})


def minimum(old, new):
    erase = program_bytes = program_cycles = changed = 0
    for b in range(0, len(old), BLOCK):
        o, n = old[b:b + BLOCK], new[b:b + BLOCK]
        if o == n:
            continue
        changed += 1
        needs_erase = any((~x) & y & 0xFF for x, y in zip(o, n))
        if needs_erase:
            erase += 1
            offsets = [i for i, y in enumerate(n) if y != 0xFF]
        else:
            offsets = [i for i, (x, y) in enumerate(zip(o, n)) if x != y]
        program_bytes += len(offsets)
        program_cycles += chunks64(offsets)
    read_bytes = len(old) + changed * BLOCK
    time_ns = read_bytes * READ_NS_PER_64 // 64 + program_bytes * PROGRAM_NS_PER_64 // 64 + erase * ERASE_NS
    return {"read": read_bytes // 64, "write": program_cycles, "erase": erase, "bytes_programmed": program_bytes,
            "flash_time_us": time_ns // 1000}


def cases(blocks):
    rng = random.Random(7)
    changeable = list(range(1, blocks))  # the descriptor's block stays
    one_percent, ten_percent = max(1, blocks // 100), blocks // 10
    yield "k=0", []
    for k, label in ((1, "1"), (one_percent, "1%"), (ten_percent, "10%")):
        yield f"k={label} contiguous", list(range(0x100, 0x100 + k))
        yield f"k={label} scattered", sorted(rng.sample(changeable, k))
    yield "k=n-1 (all but the descriptor)", changeable


def main():
    vexa = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/vexa")
    parts = os.path.realpath(sys.argv[2] if len(sys.argv) > 2 else "data/fparts.txt")
    rng = random.Random(11)
    header = (f"{'case':32} {'':4} {'read':>7} {'write':>7} {'erase':>6} {'programmed':>11} {'flash ms':>9}"
              f" {'ratio':>6} {'cpu s':>6} {'peak MiB':>8}")
    print(header)
    for name, changed in cases(16 * 1024 * 1024 // BLOCK):
        with tempfile.TemporaryDirectory() as root:
            board, work = os.path.join(root, "board"), os.path.join(root, "work")
            os.makedirs(board)
            os.makedirs(work)
            with open(parts, "rb") as f, open(os.path.join(work, "fparts.txt"), "wb") as g:
                g.write(f.read())
            run(vexa, board, work, ["-?"])  # creates the default flash
            with open(os.path.join(board, "flash.bin"), "rb") as f:
                old = f.read()
            new = bytearray(old)
            for b in changed:
                new[b * BLOCK:(b + 1) * BLOCK] = rng.randbytes(BLOCK)
            with open(os.path.join(work, "image.bin"), "wb") as f:
                f.write(new)
            code, cpu, peak = run(vexa, board, work, ["-F", "image.bin", "-Y"])
            tool = last_counts(board)
            least = minimum(old, bytes(new))
            ratio = tool["flash_time_us"] / least["flash_time_us"] if least["flash_time_us"] else float("nan")
            status = "" if code == 0 else f" (exit {code})"
            for label, c, extra in (("tool", tool, f" {ratio:6.2f} {cpu:6.2f} {peak / 1024:8.1f}{status}"),
                                    ("min", least, "")):
                print(f"{name if label == 'tool' else '':32} {label:4} {c['read']:7} {c['write']:7} {c['erase']:6}"
                      f" {c['bytes_programmed']:11} {c['flash_time_us'] / 1000:9.0f}{extra}")


if __name__ == "__main__":
    main()
