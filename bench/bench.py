#!/usr/bin/env python3
"""Side-by-side timings of dux-cli and what a user would otherwise type.

Starts a loopback HTTP server (this file run with --serve), then times each
pair of commands in one run, alternating them, and prints one table: median
wall time of each, their ratio, and the peak resident memory of each.
Only ratios mean much on a shared machine. Run it through bench/run.sh.
"""
import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# --- the server ----------------------------------------------------------------


def serve(large_records, download_bytes, free_records):
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

    def envelope(data):
        return json.dumps({"code": 0, "msg": "ok", "data": data}, separators=(",", ":")).encode()

    # Each list reply comes in two spellings of its integers: as numbers,
    # and quoted, as the protobuf JSON printers write 64-bit integers.
    def spell(quoted):
        return str if quoted else (lambda x: x)

    def workspaces(n, quoted=False):
        items = [{"id": "ws-%08d" % i, "name": "workspace number %d" % i, "status": "active",
                  "owner_id": "u-%06d" % (i % 5000), "created_at": "2024-05-01T12:00:00Z",
                  "access_status": "granted", "owner_name": "Owner %d" % (i % 5000)}
                 for i in range(n)]
        return envelope({"workspaces": items, "total": spell(quoted)(n)})

    def query_result(n, quoted=False):
        # SQL rows of eight cells: integer, text, double, null, truth value.
        rows = [[i, "name %d" % i, i * 0.25 + 0.1, None, i % 2 == 0, i % 1000, "x%d" % (i % 7), None]
                for i in range(n)]
        columns = [{"name": "c%d" % k, "type": t} for k, t in
                   enumerate(["BIGINT", "VARCHAR", "DOUBLE", "VARCHAR", "BOOLEAN", "INT", "VARCHAR", "VARCHAR"])]
        # The cells are free-form values: a quoted one would be a text.
        return envelope({"query_id": "q1", "statement_id": "s1", "status": "FINISHED", "total": spell(quoted)(n),
                         "columns": columns, "result": rows})

    def semantic_models(n, quoted=False):
        q = spell(quoted)
        items = [{"id": q(i), "name": "model %d" % i,
                  "tables": {"count": i % 9, "names": ["orders", "t%d" % (i % 100)]},
                  "created_at": q(1714564800 + i)}
                 for i in range(n)]
        return envelope({"items": items, "total": q(n)})

    def channel_instances(n):
        items = [{"id": "ci-%d" % i,
                  "config": {"team": "T%d" % (i % 3000), "retries": i % 5}}
                 for i in range(n)]
        return envelope({"items": items, "total": n, "limit": n, "offset": 0})

    small = workspaces(3)
    large = workspaces(large_records)
    large_quoted = workspaces(large_records, quoted=True)
    free_replies = {
        "/query/result": query_result(free_records),
        "/semantic-models": semantic_models(free_records),
        "/workspaces/ws1/channels/slack/instances": channel_instances(free_records),
    }
    # The channel-instance page is read by the plain reader, which takes
    # integers only as numbers: it has no quoted spelling.
    quoted_replies = {
        "/query/result": query_result(free_records, quoted=True),
        "/semantic-models": semantic_models(free_records, quoted=True),
    }
    # Free-form data read whole into ProductData (`agent resource-get`): items
    # of nested values, the envelope's code as a number and as quoted digits.
    def resources(n, code):
        items = [{"id": "r-%08d" % i, "name": "resource %d" % i, "size": i * 37, "ratio": i * 0.125 + 0.5,
                  "enabled": i % 2 == 0, "parent": None, "created_at": "2024-05-01T12:00:00Z",
                  "labels": ["team-%d" % (i % 40), "tier-%d" % (i % 3)],
                  "node": {"replicas": i % 7, "region": "eu-%d" % (i % 4), "cpu": 2.5}}
                 for i in range(n)]
        return json.dumps({"code": code, "msg": "ok", "data": {"items": items, "total": n}},
                          separators=(",", ":")).encode()
    free_replies["/workspaces/ws1/bench-resources"] = resources(free_records, 0)
    free_replies["/workspaces/ws1/bench-resources-quoted"] = resources(free_records, "0")

    uploaded = envelope({"file_id": "f1", "original_name": "big.bin", "size": "0", "md5": ""})
    block = b"\0" * (1 << 20)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, ctype="application/json"):
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def drain(self):
            left = int(self.headers.get("Content-Length") or 0)
            while left > 0:
                chunk = self.rfile.read(min(left, 1 << 20))
                if not chunk:
                    break
                left -= len(chunk)

        def free(self):
            """The free-form reply of the path, in the spelling the key asks for; None for no such reply."""
            replies = quoted_replies if self.headers.get("X-Api-Key") == "quoted" else free_replies
            return replies.get(self.path)

        def do_GET(self):
            key = self.headers.get("X-Api-Key")
            if self.free() is not None:
                self.reply(self.free())
            elif self.path.startswith("/workspaces"):
                self.reply(large if key == "large" else large_quoted if key == "large-quoted" else small)
            else:
                self.send_error(404)

        def do_POST(self):
            self.drain()
            if self.free() is not None:
                self.reply(self.free())
            elif self.path == "/catalog/file/upload":
                self.reply(uploaded)
            elif self.path == "/catalog/file/download":
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(download_bytes))
                self.end_headers()
                left = download_bytes
                while left > 0:
                    n = min(left, len(block))
                    self.wfile.write(block[:n])
                    left -= n
            else:
                self.send_error(404)

    srv = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(srv.server_address[1], flush=True)
    srv.serve_forever()


# --- the measurements ----------------------------------------------------------

# How a row names the reply whose integer members are quoted.
QUOTED = ", integers quoted"


def sh(cmd):
    return ["sh", "-c", cmd]


def peak_mib(cmd):
    """Peak resident set of the command's largest process, in MiB."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True).stderr
    return int(out.strip().splitlines()[-1]) / 1024


def medians_hyperfine(a, b, runs, tmp):
    out = os.path.join(tmp, "hf.json")
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs),
                    "--export-json", out, shlex.join(a), shlex.join(b)],
                   check=True, stdout=subprocess.DEVNULL)
    res = json.load(open(out))["results"]
    return res[0]["median"], res[1]["median"]


def medians_loop(a, b, runs):
    ta, tb = [], []
    for i in range(runs + 1):
        for cmd, acc in ((a, ta), (b, tb)) if i % 2 == 0 else ((b, tb), (a, ta)):
            start = time.perf_counter()
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
            if i > 0:  # the first round warms caches
                acc.append(time.perf_counter() - start)
    return statistics.median(ta), statistics.median(tb)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--serve", action="store_true")
    p.add_argument("--cli", default="build/dux-cli")
    p.add_argument("--records", type=int, default=220000)
    p.add_argument("--file-mib", type=int, default=1024)
    p.add_argument("--free-records", type=int, default=200000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--small-runs", type=int, default=30)
    args = p.parse_args()
    if args.serve:
        serve(args.records, args.file_mib << 20, args.free_records)
        return

    cli = os.path.abspath(args.cli)
    tmp = tempfile.mkdtemp(prefix="dux-bench-")
    server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", "--records",
                               str(args.records), "--file-mib", str(args.file_mib),
                               "--free-records", str(args.free_records)],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline())
        url = "http://127.0.0.1:%d" % port
        big = os.path.join(tmp, "big.bin")
        with open(big, "wb") as f:
            f.truncate(args.file_mib << 20)
        env_home = os.path.join(tmp, "home")
        os.makedirs(env_home)
        os.environ["HOME"] = env_home
        hyperfine = shutil.which("hyperfine")

        def dux(key, *words):
            return [cli, "-endpoint", url, "-api-key", key] + list(words)

        def curl(key, *rest):
            return ["curl", "-s", "-H", "X-Api-Key: " + key, "-H", "Accept: application/json"] + list(rest)

        def large_row(key):
            body = os.path.join(tmp, key + ".json")
            subprocess.run(curl(key, "-o", body, url + "/workspaces"), check=True)
            if os.path.getsize(body) < args.records * 100:
                sys.exit("the server did not send the large reply")
            name = "%d-record `workspace list`%s vs `curl -s` piped to `jq .data`" % (
                args.records, QUOTED if key.endswith("quoted") else "")
            return (name, sh(shlex.join(dux(key, "workspace", "list")) + " >/dev/null"),
                    sh(shlex.join(curl(key, url + "/workspaces")) + " | jq .data >/dev/null"),
                    sh("jq .data < %s >/dev/null" % shlex.quote(body)), args.runs)

        def free_row(title, path, words, curl_args, key="k"):
            # The reply fetched once, to check it came and for jq's own peak.
            saved = os.path.join(tmp, key + path.replace("/", "-") + ".json")
            subprocess.run(curl(key, *curl_args, "-o", saved, url + path), check=True)
            if os.path.getsize(saved) < args.free_records * 40:
                sys.exit("the server did not send the reply of " + path)
            name = (title % args.free_records) + (QUOTED if key == "quoted" else "") + (
                " vs `curl -s` piped to `jq .data` (%.1f MB)" % (os.path.getsize(saved) / 1e6))
            return (name, sh(shlex.join(dux(key, *words)) + " >/dev/null"),
                    sh(shlex.join(curl(key, *curl_args, url + path)) + " | jq .data >/dev/null"),
                    sh("jq .data < %s >/dev/null" % shlex.quote(saved)), args.runs)

        sql = ("`sql query-result` (%d rows of 8 cells)", "/query/result",
               ["sql", "query-result", "--workspace-id", "ws1", "--statement-id", "s1"],
               ["-H", "X-Workspace-Id: ws1", "-H", "Content-Type: application/json", "-d", '{"statement_id":"s1"}'])
        models = ("`semantic-model list` (%d items with a `tables` value)", "/semantic-models",
                  ["semantic-model", "list", "--workspace-id", "ws1"], ["-H", "X-Workspace-Id: ws1"])

        rows = [
            ("start + small `workspace list` vs `curl -s`",
             dux("small", "workspace", "list"), curl("small", url + "/workspaces"),
             None, args.small_runs),
            large_row("large"),
            large_row("large-quoted"),
        ] + [free_row(*r) for r in [
            sql, sql + ("quoted",), models, models + ("quoted",),
            ("`agent list-channel-instances` (%d items with a `config` map)", "/workspaces/ws1/channels/slack/instances",
             ["agent", "list-channel-instances", "--workspace-id", "ws1", "--provider", "slack"],
             ["-H", "X-Workspace-Id: ws1"]),
        ]] + [free_row(*r) for r in [
            ("`agent resource-get` (%d free-form items)", "/workspaces/ws1/bench-resources",
             ["agent", "resource-get", "--workspace-id", "ws1", "--resource", "bench-resources"],
             ["-H", "X-Workspace-Id: ws1"]),
            ("`agent resource-get` (%d free-form items, code `\"0\"`)", "/workspaces/ws1/bench-resources-quoted",
             ["agent", "resource-get", "--workspace-id", "ws1", "--resource", "bench-resources-quoted"],
             ["-H", "X-Workspace-Id: ws1"]),
        ]] + [
            ("`catalog upload-file` %d MiB vs `curl -F file=@...`" % args.file_mib,
             dux("k", "catalog", "upload-file", "--workspace-id", "ws1", "--file-path", big),
             curl("k", "-H", "X-Workspace-Id: ws1", "-F", "file=@" + big, url + "/catalog/file/upload"),
             None, args.runs),
            ("`catalog download-file` %d MiB vs `curl -o`" % args.file_mib,
             dux("k", "catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v", "--file-id", "f",
                 "--output", os.path.join(tmp, "out1")),
             curl("k", "-H", "X-Workspace-Id: ws1", "-H", "Content-Type: application/json", "-d",
                  '{"file_id":"f","volume_id":"v"}', "-o", os.path.join(tmp, "out2"),
                  url + "/catalog/file/download"),
             None, args.runs),
        ]
        print("| work | dux-cli (median s) | reference (median s) | time ratio | dux-cli peak MiB | reference peak MiB | memory ratio |")
        print("|---|---|---|---|---|---|---|")
        for name, a, b, b_mem, runs in rows:
            if hyperfine:
                ta, tb = medians_hyperfine(a, b, runs, tmp)
            else:
                ta, tb = medians_loop(a, b, runs)
            ma = peak_mib(a)
            mb = peak_mib(b_mem or b)
            print("| %s | %.3f | %.3f | %.2fx | %.1f | %.1f | %.2fx |" % (name, ta, tb, ta / tb, ma, mb, ma / mb),
                  flush=True)
        print("\n%d runs per row (%d for start-up), %s; reference peak of the jq row is jq's own." %
              (args.runs, args.small_runs, "hyperfine" if hyperfine else "alternating repeated runs"))
    finally:
        server.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
