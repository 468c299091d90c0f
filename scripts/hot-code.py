#!/usr/bin/env python3
"""Writes sdk/cli/cmd/dux-cli/hot-code.ld: the input sections of code that
typical commands run, in the order the linker is to place them ahead of the
rest of .text. Run it after a change that moves much code around:
    scripts/hot-code.py BUILD_DIR [OUT]
BUILD_DIR holds a configured build of dux-cli (Release gives the names the
bench measures); needs valgrind and python3. The commands run against
bench/bench.py's server under callgrind, and each instruction they run is
traced to its input section through the linker's map."""
import bisect, os, re, shlex, shutil, subprocess, sys, tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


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


def link_with_map(build, tmp):
    """Links dux-cli again into tmp, with a map of where each input section went."""
    cmd = open(os.path.join(build, "CMakeFiles/dux-cli.dir/link.txt")).read().strip()
    image = os.path.join(tmp, "dux-cli")
    # Linked in the plain order: valgrind names the image's code only when
    # it lies in the usual .text.
    args = [a for a in shlex.split(cmd) if not a.startswith("-Wl,-T,")]
    args[args.index("-o") + 1] = image
    subprocess.run(args + ["-Wl,-Map," + os.path.join(tmp, "dux-cli.map")], cwd=build, check=True)
    return image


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


def executed(profile, image, sections, base):
    """The input sections holding an instruction the profile saw run."""
    starts = [s[0] for s in sections]
    current, hit = None, {}
    for line in open(profile):
        if line.startswith("ob="):
            current = line[3:].strip()
            continue
        if current != image or not line.startswith("0x"):
            continue
        addr = int(line.split()[0], 16) - base
        i = bisect.bisect_right(starts, addr) - 1
        if i >= 0 and addr < sections[i][1]:
            hit.setdefault(sections[i][2:], None)
    return list(hit)


def rule(obj, section):
    # Archive members and start files are named, since a member built without
    # a section per function has one .text and local copies share names; our
    # own sections carry unique names and stay valid when a file moves.
    m = re.match(r"^.*/([^/]+\.a)\((.+)\)$", obj)
    if m and not m.group(1).startswith("libdux_"):
        return "*%s:%s(%s)" % (m.group(1), m.group(2), section)
    if section == ".text":
        return "*%s(.text)" % os.path.basename(obj)
    return "*(%s)" % section


def main():
    build = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "sdk/cli/cmd/dux-cli/hot-code.ld")
    tmp = tempfile.mkdtemp(prefix="dux-hot-")
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "bench/bench.py"), "--serve", "--records", "50",
                               "--file-mib", "1", "--free-records", "500"], stdout=subprocess.PIPE, text=True)
    try:
        image = link_with_map(os.path.abspath(build), tmp)
        sections = input_sections(os.path.join(tmp, "dux-cli.map"))
        main_at = int(subprocess.run(["nm", image], capture_output=True, text=True).stdout.split(" T main\n")[0]
                      .rsplit("\n", 1)[-1], 16)
        url = "http://127.0.0.1:%d" % int(server.stdout.readline())
        env = dict(os.environ, HOME=tmp)
        order, runs = {}, {}
        for i, args in enumerate(commands(url, tmp)):
            profile = os.path.join(tmp, "cg.%d" % i)
            subprocess.run(["valgrind", "-q", "--tool=callgrind", "--dump-instr=yes", "--compress-pos=no",
                            "--compress-strings=no", "--callgrind-out-file=" + profile, image] + args,
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            # The image is position-independent: main's first instruction gives where it was loaded.
            base = min(int(l.split()[0], 16) for l in re.findall(r"^fn=main\n((?:0x.*\n)+)", open(profile).read(),
                                                                      re.M)[0].splitlines()) - main_at
            for key in executed(profile, image, sections, base):
                order.setdefault(key, len(order))
                runs[key] = runs.get(key, 0) + 1
    finally:
        server.kill()
        shutil.rmtree(tmp, ignore_errors=True)
    # What every command runs first, then what fewer of them run, so that one
    # command's own code sits in as few pages as the shared code leaves.
    lines = []
    for key in sorted(order, key=lambda k: (-runs[k], order[k])):
        r = "    " + rule(*key)
        if r not in lines:
            lines.append(r)
    with open(out, "w") as f:
        f.write("/* Written by scripts/hot-code.py: the code typical commands run, placed\n"
                "   together ahead of the rest of .text. A name no longer in the program\n"
                "   matches nothing, so the list only ages; it never breaks the link. */\n")
        f.write("SECTIONS\n{\n  .text.hot :\n  {\n" + "\n".join(lines) + "\n  }\n}\nINSERT BEFORE .text;\n")
    print("%d input sections -> %s" % (len(lines), out))


if __name__ == "__main__":
    main()
