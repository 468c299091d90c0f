#!/usr/bin/env python3
"""Writes sdk/cli/cmd/dux-cli/hot-code.ld: the input sections of code that
typical commands run, in the order the linker is to place them ahead of the
rest of .text. Run it after a change that moves much code around:
    scripts/hot-code.py BUILD_DIR [OUT]
    scripts/hot-code.py --check BUILD_DIR
BUILD_DIR holds a build of dux-cli linked by GNU ld, which writes the map
dux-cli.map beside the program (Release gives the code the bench measures;
any CMake generator will do); needs valgrind and python3. The commands run
against bench/bench.py's server under callgrind, and each instruction they
run is traced to its input section through the map. The list is a function
of the build alone: the same build gives the same bytes.

--check reads only the map and says how many of the list's rules placed a
section in that link; one that places nothing names code the build no longer
has (or builds differently), and the list ages by that much."""
import bisect, collections, glob, os, re, shutil, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "sdk/cli/cmd/dux-cli/hot-code.ld")


def commands(url, tmp):
    upload = os.path.join(tmp, "up.bin")
    with open(upload, "wb") as f:
        f.write(b"x" * 100000)
    g = ["-endpoint", url, "-api-key"]
    return [
        g + ["small", "workspace", "list"],
        g + ["k", "sql", "query-result", "--workspace-id", "ws1", "--statement-id", "s1"],
        g + ["k", "semantic-model", "list", "--workspace-id", "ws1"],
        g + ["k", "agent", "list-channel-instances", "--workspace-id", "ws1", "--provider", "slack"],
        g + ["k", "catalog", "upload-file", "--workspace-id", "ws1", "--file-path", upload],
        g + ["k", "catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v", "--file-id", "f",
             "--output", os.path.join(tmp, "down.bin")],
    ]


def find_build(build):
    """The program and its map: at the top of the build directory, or one
    level down under a multi-configuration generator."""
    for image in [os.path.join(build, "dux-cli")] + sorted(glob.glob(os.path.join(build, "*", "dux-cli"))):
        if os.path.isfile(image) and os.path.isfile(image + ".map"):
            return image, image + ".map"
    sys.exit("%s: no dux-cli with a dux-cli.map beside it (GNU ld writes the map when it links the code order)"
             % build)


def input_sections(map_file):
    """(start, end, object, section) of each code input section in the map."""
    out, pending = [], None
    for line in open(map_file):
        m = re.match(r"^ (\.text\S*)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\.text\S*)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and (m.group(1) or pending):
            start, size = int(m.group(2), 16), int(m.group(3), 16)
            if size:
                out.append((start, start + size, m.group(4).strip(), m.group(1) or pending))
        pending = None
    return sorted(out)


def symbols(image):
    """Function name -> address, for the names the image defines once."""
    out, seen = {}, set()
    nm = subprocess.run(["nm", "-C", "--defined-only", image], capture_output=True, text=True, check=True).stdout
    for line in nm.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            if parts[2] in seen:
                out.pop(parts[2], None)
            else:
                out[parts[2]] = int(parts[0], 16)
            seen.add(parts[2])
    return out


def positions(profile, image):
    """Each function block of the program's code: (object, name, positions).
    Valgrind names the image only for its code in the usual .text; the code
    the list placed ahead of it lies in an object it calls "???"."""
    ob, fn, blocks = None, None, []
    for line in open(profile):
        if line.startswith("ob="):
            ob = line[3:].strip()
        elif line.startswith("fn="):
            fn = line[3:].strip()
            blocks.append((ob, fn, []))
        elif line.startswith("0x") and blocks and ob in (image, "???"):
            blocks[-1][2].append(int(line.split()[0], 16))
    return [b for b in blocks if b[2]]


def executed(blocks, syms, sections):
    """The input sections holding an instruction the profile saw run.
    Positions in a known object are its link addresses; in "???" they are
    where the code ran. Each object's offset is the one most of its functions
    agree on: a function's first instruction is the one at its address."""
    votes = {}
    for ob, fn, addrs in blocks:
        at = syms.get(re.sub(r"'\d+$", "", fn))
        if at is not None:
            votes.setdefault(ob, collections.Counter())[min(addrs) - at] += 1
    bias = {ob: c.most_common(1)[0][0] for ob, c in votes.items()}
    starts = [s[0] for s in sections]
    hit = set()
    for ob, _, addrs in blocks:
        if ob not in bias:
            continue
        for a in addrs:
            addr = a - bias[ob]
            i = bisect.bisect_right(starts, addr) - 1
            if i >= 0 and addr < sections[i][1]:
                hit.add(sections[i][2:])
    return hit


def local(section):
    """Whether a function section's name may recur in another object: a
    function of internal linkage, a compiler's clone of one, or a C name."""
    name = re.sub(r"^\.text(\.(unlikely|hot|startup))?\.", "", section)
    return (name == section or not name.startswith("_Z") or re.search(r"L\d", name) is not None
            or "_GLOBAL__N_" in name or "." in name)


def rule(obj, section):
    # Our own sections, and a library's function of external linkage, carry
    # names no other section has: they are matched wherever they lie, so the
    # rule holds when a file moves or the link keeps another object's copy of
    # an inline function (a build with more inlining keeps fewer of ours). A
    # library member's other code is named with its member, since a member
    # built without a section per function has one .text and local functions
    # share names; so are start files.
    m = re.match(r"^.*/([^/]+\.a)\((.+)\)$", obj)
    if m and not m.group(1).startswith("libdux_") and local(section):
        return "*%s:%s(%s)" % (m.group(1), m.group(2), section)
    if section == ".text":
        return "*%s(.text)" % os.path.basename(obj)
    return "*(%s)" % section


def hot_rules(map_file):
    """The rules of the code-order section as the map shows them, each with
    whether it placed any input section."""
    rules, inside, last = {}, False, None
    for line in open(map_file):
        if not inside:
            inside = line.startswith(".text.hot ")
            continue
        if not line.startswith(" "):
            break
        if line.startswith(" *") and not line.startswith(" *fill*"):
            last = line.strip()
            rules[last] = False
        elif last is not None and re.match(r"^ (\.text\S*)?\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+\S", line):
            rules[last] = True
    return rules


def check(build):
    _, map_file = find_build(build)
    listed = [l.strip() for l in open(DEFAULT_OUT) if l.startswith("    *")]
    placed = hot_rules(map_file)
    if not placed:
        sys.exit("%s: the link placed no .text.hot section" % map_file)
    unmatched = [r for r in listed if not placed.get(r, False)]
    for r in unmatched:
        print("matches nothing: " + r)
    print("%d of %d rules match the link (%s)" % (len(listed) - len(unmatched), len(listed), map_file))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--check"] and len(args) == 2:
        return check(args[1])
    if len(args) not in (1, 2) or args[0].startswith("-"):
        sys.exit(__doc__)
    image, map_file = find_build(os.path.realpath(args[0]))
    out = args[1] if len(args) > 1 else DEFAULT_OUT
    sections = input_sections(map_file)
    syms = symbols(image)
    tmp = tempfile.mkdtemp(prefix="dux-hot-")
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench/bench.py"), "--serve", "--records", "50",
                               "--file-mib", "1", "--free-records", "500"], stdout=subprocess.PIPE, text=True)
    try:
        url = "http://127.0.0.1:%d" % int(server.stdout.readline())
        env = dict(os.environ, HOME=tmp)
        ran = {}  # input section -> the commands that ran it
        for i, argv in enumerate(commands(url, tmp)):
            profile = os.path.join(tmp, "cg.%d" % i)
            subprocess.run(["valgrind", "-q", "--tool=callgrind", "--dump-instr=yes", "--compress-pos=no",
                            "--compress-strings=no", "--callgrind-out-file=" + profile, image] + argv,
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            for key in executed(positions(profile, image), syms, sections):
                ran.setdefault(key, set()).add(i)
    finally:
        server.kill()
        shutil.rmtree(tmp, ignore_errors=True)
    by_rule = {}
    for key, cmds in ran.items():
        by_rule.setdefault(rule(*key), set()).update(cmds)
    # What every command runs first, then what fewer of them run; code that
    # the same commands run sits together, so that one command's own code
    # shares as few pages as possible with another's. Ties go by name, so the
    # list depends on the build alone.
    lines = sorted(by_rule, key=lambda r: (-len(by_rule[r]), sorted(by_rule[r]), r))
    with open(out, "w") as f:
        f.write("/* Written by scripts/hot-code.py: the code typical commands run, placed\n"
                "   together ahead of the rest of .text. A name no longer in the program\n"
                "   matches nothing, so the list only ages; it never breaks the link. */\n")
        f.write("SECTIONS\n{\n  .text.hot :\n  {\n" + "".join("    %s\n" % r for r in lines) +
                "  }\n}\nINSERT BEFORE .text;\n")
    print("%d input sections -> %s" % (len(lines), out))


if __name__ == "__main__":
    main()
