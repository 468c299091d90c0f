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
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

# Elements of each reply beyond the top-level record lists, per --free-records:
# 25-60 MB at the default count.
SHAPE_SCALE = {
    "/compute-resource-specs": 0.8,
    "/compute-resources": 1,
    "/workspaces/ws1/callback-rules": 0.7,
    "/workflow/v2/workflow-apps/w1/executions/e1/nodes/k1": 4,
    "/workflow/v2/workflow-apps/w1/executions/e1/result": 1,
    "/connectors/zq/column/mapping": 3,
    "/workflow-templates": 0.8,
    "/catalog/data-assets/a1": 1,
}

# --- the server ----------------------------------------------------------------


def serve(large_records, download_bytes, free_records):
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

    def compact(v):
        return json.dumps(v, separators=(",", ":"))

    def envelope(data, escaped=False):
        if not escaped:
            return compact({"code": 0, "msg": "ok", "data": data}).encode()
        # The envelope's member names spelled with escapes, as a server may.
        return ('{"co\\u0064e":0,"msg":"ok","\\u0064ata":%s}' % compact(data)).encode()

    # Each list reply comes in two spellings of its integers: as numbers,
    # and quoted, as the protobuf JSON printers write 64-bit integers.
    def spell(quoted):
        return str if quoted else (lambda x: x)

    def workspaces(n, quoted=False, escaped=False):
        items = [{"id": "ws-%08d" % i, "name": "workspace number %d" % i, "status": "active",
                  "owner_id": "u-%06d" % (i % 5000), "created_at": "2024-05-01T12:00:00Z",
                  "access_status": "granted", "owner_name": "Owner %d" % (i % 5000)}
                 for i in range(n)]
        return envelope({"workspaces": items, "total": spell(quoted)(n)}, escaped)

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

    # The shapes beyond the top-level lists of records, built when first asked
    # for. Every member a command prints is present and not zero (zero
    # members are left out of its output), and the keys of free-form objects
    # and maps are in sorted order, as it prints them: its output is then
    # exactly what `jq .data` prints of the reply written with numbers.
    def compute_specs(n, quoted=False):
        # The plain reader takes integers only as numbers: no quoted spelling.
        return envelope([{"id": "spec-%08d" % i, "kind": "cpu", "family": "general", "family_name": "General %d" % (i % 50),
                          "cpu_milli": (i % 64 + 1) * 250, "memory_mib": (i % 32 + 1) * 512,
                          "credit_per_hour": i % 400 * 0.125 + 0.5, "enabled": True,
                          "node_placement": {"pool": "pool-%d" % (i % 20), "zone": "z%d" % (i % 3)},
                          "created_at": "2024-05-01T12:00:00Z", "updated_at": "2024-05-02T08:30:00Z"}
                         for i in range(n)])

    def compute_resources(n, quoted=False):
        return envelope([{"id": "cr-%08d" % i, "workspace_id": "ws1", "name": "compute %d" % i, "spec_id": "spec-%d" % (i % 90),
                          "cpu": i % 16 + 1, "memory_gib": i % 64 + 1, "min_replicas": 1, "max_replicas": i % 8 + 2,
                          "status": "running", "created_at": "2024-05-01T12:00:00Z",
                          "allowed_actions": ["suspend", "delete"]}
                         for i in range(n)])

    def callback_rules(n, quoted=False):
        # An SDK page, read by the plain reader too.
        items = [{"id": "cr-%08d" % i, "workspace_id": "ws1", "provider": "slack", "credential_ref": "cred-%d" % (i % 30),
                  "name": "rule %d" % i, "enabled": i % 2 == 0, "priority": i % 100 + 1,
                  "match": {"event_types": ["message"], "field_equals": {"channel": "C%05d" % (i % 9000)}},
                  "target_type": "agent", "target_config": {"agent_id": "a-%d" % (i % 700)},
                  "stop_after_match": i % 3 == 0, "version": i % 9 + 1, "created_at": "2024-05-01", "updated_at": ""}
                 for i in range(n)]
        return envelope({"items": items, "total": n, "limit": n, "offset": 0})

    def run_node(n, quoted=False):
        # A map below the top level: the run's metrics, free-form values.
        q = spell(quoted)
        def metric(i):
            k = i % 4
            if k == 0:
                return {"count": i, "mean": i % 1000 * 0.25, "unit": "ms", "window": "1m"}
            if k == 1:
                return [i, "rows", i % 7 == 0, None]
            return i * 3 if k == 2 else "value %d" % i
        metrics = {"m%08d" % i: metric(i) for i in range(n)}
        return envelope({"node": {"flow_id": "f1", "name": "load", "node_key": "k1", "node_type": "python",
                                  "display_name": "Load", "workitem_id": "wi1", "node_execution_id": "ne1"},
                         "run": {"status": "SUCCEEDED", "started_at": "2024-05-01T12:00:00Z",
                                 "ended_at": "2024-05-01T12:10:00Z", "duration_ms": q(600000),
                                 "config": {"batch": 500, "mode": "full"}, "metrics": metrics,
                                 "developer_logs": {"stdout": "done", "stdout_bytes": q(4), "runner": "python3"}}})

    def run_result(n, quoted=False):
        # A list below the top level: the run's node states.
        q = spell(quoted)
        states = [{"span_id": "sp-%08d" % i, "parent_span_id": "sp-%08d" % (i // 8), "node_id": "n%d" % (i % 500),
                   "node_name": "node %d" % (i % 500), "workitem_id": "wi-%d" % i, "kind": "task",
                   "status": "SUCCEEDED", "started_at": "2024-05-01T12:00:00Z", "ended_at": "2024-05-01T12:00:01Z",
                   "duration_ms": q(i % 5000 + 1), "attrs_json": "{\"try\":%d}" % (i % 3 + 1)}
                  for i in range(n)]
        return envelope({"result": {"execution_id": "e1", "workflow_id": "w1", "status": "SUCCEEDED",
                                    "node_states": states, "available_actions": ["rerun"]}})

    def column_mapping(n, quoted=False):
        # A map at the top of the record, of lists of free-form values; the
        # record has no integer member, so no quoted spelling.
        columns = {"col_%07d" % i: ["VARCHAR(%d)" % (i % 255 + 1), i % 255 + 1, i % 2 == 0, None,
                                    {"nullable": True, "source": "c%d" % i}]
                   for i in range(n)}
        return envelope({"column_map": columns, "need_mapping_columns": ["col_%07d" % i for i in range(0, n, 4)]})

    def data_asset(n, quoted=False):
        # A map of records at the top of the record, keyed by asset.
        q = spell(quoted)
        def asset(i):
            return {"id": q(i + 1), "asset_id": "da-%08d" % i, "name": "asset %d" % i, "raw_file_id": "f-%08d" % i,
                    "volume_id": q(i % 40 + 1), "source": "upload", "meta": {"rows": i, "sheet": "s%d" % (i % 9)},
                    "created_at": q(1714564800 + i), "updated_at": q(1714651200 + i), "asset_type": "table",
                    "asset_ref": "ref-%d" % i}
        return envelope({"asset": asset(0), "assets_by_id": {"da-%08d" % i: asset(i) for i in range(n)}})

    def templates(n, quoted=False):
        # A bare list of templates, read by the exact reader.
        q = spell(quoted)
        return envelope([{"id": q(i + 1), "workspace_id": "ws1", "created_by": "u-%d" % (i % 300),
                          "template_key": "tpl-%08d" % i, "name": "template %d" % i, "language": "python",
                          "dsl_yaml": "steps:\n  - name: s%d\n    run: echo %d\n" % (i, i),
                          "runtime_fields": "{}", "is_builtin": i % 5 == 0,
                          "created_at": "2024-05-01T12:00:00Z", "updated_at": "2024-05-02T08:30:00Z"}
                         for i in range(n)])

    shapes = {
        "/compute-resource-specs": compute_specs,
        "/compute-resources": compute_resources,
        "/workspaces/ws1/callback-rules": callback_rules,
        "/workflow/v2/workflow-apps/w1/executions/e1/nodes/k1": run_node,
        "/workflow/v2/workflow-apps/w1/executions/e1/result": run_result,
        "/connectors/zq/column/mapping": column_mapping,
        "/workflow-templates": templates,
        "/catalog/data-assets/a1": data_asset,
    }
    built = {}
    build_lock = threading.Lock()

    def shape(path, quoted):
        if path not in shapes:
            return None
        with build_lock:
            if (path, quoted) not in built:
                built[path, quoted] = shapes[path](int(free_records * SHAPE_SCALE[path]), quoted)
            return built[path, quoted]

    # `workspace list` with the envelope's names escaped, or sent chunked.
    def workspace_variant(key):
        with build_lock:
            if key not in built:
                built[key] = workspaces(large_records, key.endswith("quoted"), key.startswith("escaped"))
            return built[key]

    uploaded = envelope({"file_id": "f1", "original_name": "big.bin", "size": "0", "md5": ""})
    block = b"\0" * (1 << 20)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, ctype="application/json", chunked=False):
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            if not chunked:
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = 64 << 10
            for at in range(0, len(body), step):
                part = body[at:at + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")

        def drain(self):
            left = int(self.headers.get("Content-Length") or 0)
            while left > 0:
                chunk = self.rfile.read(min(left, 1 << 20))
                if not chunk:
                    break
                left -= len(chunk)

        def free(self):
            """The free-form reply of the path, in the spelling the key asks for; None for no such reply."""
            quoted = self.headers.get("X-Api-Key") == "quoted"
            reply = (quoted_replies if quoted else free_replies).get(self.path)
            return reply if reply is not None else shape(self.path, quoted)

        def do_GET(self):
            key = self.headers.get("X-Api-Key")
            if self.free() is not None:
                self.reply(self.free())
            elif self.path.startswith("/workspaces") and key in ("escaped", "escaped-quoted", "chunked", "chunked-quoted"):
                self.reply(workspace_variant(key), chunked=key.startswith("chunked"))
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


def fs_type(path):
    """The type of the file system path is on (ext4, tmpfs, ...)."""
    return subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", path], stdout=subprocess.PIPE, text=True,
                          check=True).stdout.strip()


def medians_hyperfine(a, b, runs, tmp, prepare=None):
    out = os.path.join(tmp, "hf.json")
    subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "1", "--runs", str(runs)] +
                   (["--prepare", shlex.join(prepare)] if prepare else []) +
                   ["--export-json", out, shlex.join(a), shlex.join(b)],
                   check=True, stdout=subprocess.DEVNULL)
    res = json.load(open(out))["results"]
    return res[0]["median"], res[1]["median"]


def medians_loop(a, b, runs, prepare=None):
    ta, tb = [], []
    for i in range(runs + 1):
        for cmd, acc in ((a, ta), (b, tb)) if i % 2 == 0 else ((b, tb), (a, ta)):
            if prepare:
                subprocess.run(prepare, check=True)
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
    p.add_argument("--only", metavar="REGEX", help="measure only the rows whose work matches REGEX")
    p.add_argument("--disk-dir", default=".", help="a directory on disk for the download row that says so "
                   "(default: the current one)")
    p.add_argument("--btrfs-dir", help="a directory on btrfs for the row of a file with a second name (default: "
                   "an image of the run's own, mounted through a loop device, which needs root)")
    args = p.parse_args()
    only = re.compile(args.only) if args.only else None
    if args.serve:
        serve(args.records, args.file_mib << 20, args.free_records)
        return

    cli = os.path.abspath(args.cli)
    tmp = tempfile.mkdtemp(prefix="dux-bench-")
    made = [tmp]
    mounted = []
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

        def check(cmd, reference, jq_filter):
            """Fails the run unless the command prints what jq_filter makes of the reference reply."""
            got = subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout
            want = subprocess.run(["jq", jq_filter, reference], stdout=subprocess.PIPE, check=True).stdout
            if got != want:
                at = next((i for i, (x, y) in enumerate(zip(got, want)) if x != y), min(len(got), len(want)))
                sys.exit("%s printed other bytes than `jq %s` of the reply, from byte %d:\n%r\nnot\n%r" % (
                    shlex.join(cmd), jq_filter, at, got[max(0, at - 60):at + 60], want[max(0, at - 60):at + 60]))

        def fetch(key, curl_args, path):
            saved = os.path.join(tmp, key + path.replace("/", "-") + ".json")
            if not os.path.exists(saved):
                subprocess.run(curl(key, *curl_args, "-o", saved, url + path), check=True)
            return saved

        def large_row(key, how=""):
            body = fetch(key, [], "/workspaces")
            if os.path.getsize(body) < args.records * 100:
                sys.exit("the server did not send the large reply")
            # Every spelling prints as the reply of numbers does under `jq .data`.
            check(dux(key, "workspace", "list"), fetch("large", [], "/workspaces"), ".data")
            name = "%d-record `workspace list`%s%s vs `curl -s` piped to `jq .data`" % (
                args.records, how, QUOTED if key.endswith("quoted") else "")
            return (name, sh(shlex.join(dux(key, "workspace", "list")) + " >/dev/null"),
                    sh(shlex.join(curl(key, url + "/workspaces")) + " | jq .data >/dev/null"),
                    sh("jq .data < %s >/dev/null" % shlex.quote(body)), args.runs)

        def free_row(title, path, words, curl_args, key="k", expect=None, count=None):
            # The reply fetched once, to check it came and for jq's own peak.
            saved = fetch(key, curl_args, path)
            if os.path.getsize(saved) < args.free_records * 40:
                sys.exit("the server did not send the reply of " + path)
            if expect:
                # Either spelling prints as the reply of numbers does.
                check(dux(key, *words), fetch("k", curl_args, path), expect)
            name = (title % (count or args.free_records)) + (QUOTED if key == "quoted" else "") + (
                " vs `curl -s` piped to `jq .data` (%.1f MB)" % (os.path.getsize(saved) / 1e6))
            return (name, sh(shlex.join(dux(key, *words)) + " >/dev/null"),
                    sh(shlex.join(curl(key, *curl_args, url + path)) + " | jq .data >/dev/null"),
                    sh("jq .data < %s >/dev/null" % shlex.quote(saved)), args.runs)

        def shape_rows(title, path, words, curl_args, quoted=True, expect=".data"):
            count = int(args.free_records * SHAPE_SCALE[path])
            keys = ["k", "quoted"] if quoted else ["k"]
            return [((title % count) + (QUOTED if key == "quoted" else ""),
                     lambda key=key: free_row(title, path, words, curl_args, key, expect, count)) for key in keys]

        sql = ("`sql query-result` (%d rows of 8 cells)", "/query/result",
               ["sql", "query-result", "--workspace-id", "ws1", "--statement-id", "s1"],
               ["-H", "X-Workspace-Id: ws1", "-H", "Content-Type: application/json", "-d", '{"statement_id":"s1"}'])
        models = ("`semantic-model list` (%d items with a `tables` value)", "/semantic-models",
                  ["semantic-model", "list", "--workspace-id", "ws1"], ["-H", "X-Workspace-Id: ws1"])
        ws = ["-H", "X-Workspace-Id: ws1"]
        run = ["--workspace-id", "ws1", "--workflow-id", "w1", "--execution-id", "e1"]
        # The templates print as the record's own names and timestamps as
        # seconds, zero members left out.
        templates = ("{templates: [.data[] | {id, workspace_id, created_by, template_key, name, language, dsl_yaml,"
                     " input_form: .runtime_fields, is_builtin, created_at: {seconds: (.created_at | fromdate)},"
                     " updated_at: {seconds: (.updated_at | fromdate)}} | with_entries(select(.value != false))]}")

        # Rows whose runs each begin with the disk settled (sync, untimed):
        # curl leaves its file unwritten, and the next run would otherwise
        # wait for the disk to write that besides its own.
        settled = set()

        def download_row(where, how):
            name = "`catalog download-file` %d MiB%s vs `curl -o`" % (args.file_mib, how)
            if how:
                name += " (%s at %s)" % (fs_type(where), os.path.dirname(where))
            settled.add(name)
            return (name,
                    dux("k", "catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v", "--file-id", "f",
                        "--output", os.path.join(where, "out1")),
                    curl("k", "-H", "X-Workspace-Id: ws1", "-H", "Content-Type: application/json", "-d",
                         '{"file_id":"f","volume_id":"v"}', "-o", os.path.join(where, "out2"),
                         url + "/catalog/file/download"),
                    None, args.runs)

        def disk_dir():
            where = tempfile.mkdtemp(prefix="dux-bench-", dir=os.path.abspath(args.disk_dir))
            made.append(where)
            if fs_type(where) in ("tmpfs", "ramfs"):
                sys.exit("--disk-dir %s is in memory (%s): give a directory on disk" % (args.disk_dir, fs_type(where)))
            return where

        def btrfs_dir():
            if args.btrfs_dir:
                where = tempfile.mkdtemp(prefix="dux-bench-", dir=os.path.abspath(args.btrfs_dir))
                made.append(where)
                if fs_type(where) != "btrfs":
                    sys.exit("--btrfs-dir %s is on %s, not btrfs" % (args.btrfs_dir, fs_type(where)))
                return where
            if os.geteuid() != 0:
                print("skipping the btrfs row: it needs --btrfs-dir, or root to mount an image of its own",
                      file=sys.stderr)
                return None
            # Sparse: it takes room on the disk under it only as it is
            # written. Room for both targets, the body beside each and
            # btrfs's own.
            where = tempfile.mkdtemp(prefix="dux-bench-btrfs-")
            made.append(where)
            image, mnt = os.path.join(where, "image"), os.path.join(where, "mnt")
            os.mkdir(mnt)
            with open(image, "wb") as f:
                f.truncate((4 * args.file_mib + 512) << 20)
            subprocess.run(["mkfs.btrfs", "-q", "-f", image], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["mount", "-o", "loop", image, mnt], check=True)
            mounted.append(mnt)
            return mnt

        # The commands a row's runs each start after, where they are not
        # the settled disk's alone.
        prepares = {}

        def second_name_row(where):
            """A file with a second name is copied into (it keeps its other
            names), one with one name renamed over: the same download, side by
            side, each over a whole old file."""
            if where is None:
                return None
            name = ("`catalog download-file` %d MiB over a file with a second name vs over one with one name (%s)"
                    % (args.file_mib, fs_type(where)))
            linked, single, other = (os.path.join(where, n) for n in ("linked", "single", "other"))
            old = b"o" * (1 << 20)
            for path in (linked, single):
                with open(path, "wb") as f:
                    for _ in range(args.file_mib):
                        f.write(old)
            prepares[name] = sh("rm -f %s && ln %s %s && sync" % (shlex.quote(other), shlex.quote(linked),
                                                                   shlex.quote(other)))
            def download(path):
                return dux("k", "catalog", "download-file", "--workspace-id", "ws1", "--volume-id", "v", "--file-id",
                           "f", "--output", path)
            return name, download(linked), download(single), None, args.runs

        def free(*r):
            return ((r[0] % args.free_records) + (QUOTED if r[4:5] == ("quoted",) else ""), lambda: free_row(*r))

        # Each row: its title, for --only, and what measures it.
        rows = [
            ("start + small `workspace list` vs `curl -s`",
             lambda: ("start + small `workspace list` vs `curl -s`", dux("small", "workspace", "list"),
                      curl("small", url + "/workspaces"), None, args.small_runs)),
            ("%d-record `workspace list`" % args.records, lambda: large_row("large")),
            ("%d-record `workspace list`%s" % (args.records, QUOTED), lambda: large_row("large-quoted")),
        ] + [free(*r) for r in [
            sql + ("k", ".data"), sql + ("quoted", ".data"), models, models + ("quoted",),
            ("`agent list-channel-instances` (%d items with a `config` map)", "/workspaces/ws1/channels/slack/instances",
             ["agent", "list-channel-instances", "--workspace-id", "ws1", "--provider", "slack"],
             ["-H", "X-Workspace-Id: ws1"]),
            ("`agent resource-get` (%d free-form items)", "/workspaces/ws1/bench-resources",
             ["agent", "resource-get", "--workspace-id", "ws1", "--resource", "bench-resources"],
             ["-H", "X-Workspace-Id: ws1"]),
            ("`agent resource-get` (%d free-form items, code `\"0\"`)", "/workspaces/ws1/bench-resources-quoted",
             ["agent", "resource-get", "--workspace-id", "ws1", "--resource", "bench-resources-quoted"],
             ["-H", "X-Workspace-Id: ws1"]),
        ]] + [
            # The plain reader takes integers only as numbers: its lists and
            # pages come in one spelling.
            *shape_rows("`compute specs` (a bare list of %d specs)", "/compute-resource-specs",
                        ["compute", "specs", "--workspace-id", "ws1"], ws, quoted=False),
            *shape_rows("`compute list` (a bare list of %d resources)", "/compute-resources",
                        ["compute", "list", "--workspace-id", "ws1"], ws, quoted=False),
            *shape_rows("`agent list-callback-rules` (a page of %d rules)", "/workspaces/ws1/callback-rules",
                        ["agent", "list-callback-rules", "--workspace-id", "ws1"], ws, quoted=False),
            *shape_rows("`workflow get-run-node` (a `run.metrics` map of %d values)",
                        "/workflow/v2/workflow-apps/w1/executions/e1/nodes/k1",
                        ["workflow", "get-run-node", *run, "--node-key", "k1"], ws),
            *shape_rows("`workflow get-run-result` (a `result.node_states` list of %d states)",
                        "/workflow/v2/workflow-apps/w1/executions/e1/result", ["workflow", "get-run-result", *run], ws),
            # Its map holds free-form values only: no integer to quote.
            *shape_rows("`connector zq-column-mapping` (a `column_map` of %d columns)", "/connectors/zq/column/mapping",
                        ["connector", "zq-column-mapping", "--workspace-id", "ws1", "--connector-id", "c1",
                         "--database", "d", "--table", "t"],
                        ws + ["-H", "Content-Type: application/json", "-d",
                              '{"connector_id":"c1","database":"d","export_columns":null,"table":"t"}'],
                        quoted=False),
            *shape_rows("`catalog data-asset` (an `assets_by_id` map of %d records)", "/catalog/data-assets/a1",
                        ["catalog", "data-asset", "--workspace-id", "ws1", "--asset-id", "a1"], ws),
            *shape_rows("`workflow workflow-templates` (a bare list of %d templates)", "/workflow-templates",
                        ["workflow", "workflow-templates", "--workspace-id", "ws1"], ws, expect=templates),
        ] + [("%d-record `workspace list`%s%s" % (args.records, how, QUOTED if key.endswith("quoted") else ""),
              lambda key=key, how=how: large_row(key, how))
             for key, how in [("escaped", ", envelope names escaped"), ("escaped-quoted", ", envelope names escaped"),
                              ("chunked", ", sent chunked"), ("chunked-quoted", ", sent chunked")]] + [
            ("`catalog upload-file` %d MiB" % args.file_mib,
             lambda: ("`catalog upload-file` %d MiB vs `curl -F file=@...`" % args.file_mib,
                      dux("k", "catalog", "upload-file", "--workspace-id", "ws1", "--file-path", big),
                      curl("k", "-H", "X-Workspace-Id: ws1", "-F", "file=@" + big, url + "/catalog/file/upload"),
                      None, args.runs)),
            ("`catalog download-file` %d MiB" % args.file_mib, lambda: download_row(tmp, "")),
            # dux-cli's file is on disk before it takes the old one's place;
            # curl's is left to the kernel to write back. A directory in
            # memory would hide the difference.
            ("`catalog download-file` %d MiB to disk" % args.file_mib, lambda: download_row(disk_dir(), " to disk")),
            ("`catalog download-file` %d MiB over a file with a second name (on disk)" % args.file_mib,
             lambda: second_name_row(disk_dir())),
            ("`catalog download-file` %d MiB over a file with a second name (btrfs)" % args.file_mib,
             lambda: second_name_row(btrfs_dir())),
        ]
        rows = [make for title, make in rows if only is None or only.search(title)]
        if not rows:
            sys.exit("--only matches no row")
        print("| work | dux-cli (median s) | reference (median s) | time ratio | dux-cli peak MiB | reference peak MiB | memory ratio |")
        print("|---|---|---|---|---|---|---|")
        for make in rows:
            row = make()
            if row is None:
                continue
            name, a, b, b_mem, runs = row
            prepare = prepares.get(name, ["sync"] if name in settled else None)
            if hyperfine:
                ta, tb = medians_hyperfine(a, b, runs, tmp, prepare)
            else:
                ta, tb = medians_loop(a, b, runs, prepare)
            ma = peak_mib(a)
            mb = peak_mib(b_mem or b)
            print("| %s | %.3f | %.3f | %.2fx | %.1f | %.1f | %.2fx |" % (name, ta, tb, ta / tb, ma, mb, ma / mb),
                  flush=True)
        print("\n%d runs per row (%d for start-up), %s; reference peak of the jq row is jq's own." %
              (args.runs, args.small_runs, "hyperfine" if hyperfine else "alternating repeated runs"))
    finally:
        server.kill()
        for mnt in mounted:
            subprocess.run(["umount", mnt])
        for where in made:
            shutil.rmtree(where, ignore_errors=True)


if __name__ == "__main__":
    main()
