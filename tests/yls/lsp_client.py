"""A small Language Server Protocol client for the tests: runs yls, sends messages and reads the
framed answers."""
import json
import os
import select
import subprocess
import time


def frame(message):
    body = json.dumps(message).encode() if not isinstance(message, bytes) else message
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def file_uri(path):
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path))


class Client:
    def __init__(self, program, cwd=None):
        self.process = subprocess.Popen([program, "--stdio"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, cwd=cwd)
        self.buffer = b""
        self.next_id = 1
        self.notifications = []
        self.responses = {}

    def send(self, message):
        self.send_bytes(frame(message))

    def send_bytes(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def notify(self, method, params=None):
        self.send({"jsonrpc": "2.0", "method": method, "params": params or {}})

    def start_request(self, method, params=None):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params or {}})
        return rid

    def request(self, method, params=None, timeout=20):
        return self.wait_response(self.start_request(method, params), timeout)

    def read_message(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            header_end = self.buffer.find(b"\r\n\r\n")
            if header_end >= 0:
                header = self.buffer[:header_end].decode()
                length = None
                for line in header.split("\r\n"):
                    name, _, value = line.partition(":")
                    if name.lower() == "content-length":
                        length = int(value.strip())
                assert length is not None, header
                start = header_end + 4
                if len(self.buffer) >= start + length:
                    body = self.buffer[start:start + length]
                    self.buffer = self.buffer[start + length:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no message from yls")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 1 << 16)
                if not chunk:
                    raise EOFError("yls closed its output")
                self.buffer += chunk

    def wait_response(self, rid, timeout=20):
        while rid not in self.responses:
            message = self.read_message(timeout)
            if "method" in message and "id" not in message:
                self.notifications.append(message)
            elif "method" in message:
                pass  # a request of the server's (registerCapability): left unanswered
            else:
                self.responses[message.get("id")] = message
        return self.responses.pop(rid)

    def diagnostics(self):
        """The last diagnostics published for each URI, after every change sent so far."""
        self.request("yls/test-sync")  # answered after the assemblies the changes asked for
        latest = {}
        for n in self.notifications:
            if n["method"] == "textDocument/publishDiagnostics":
                latest[n["params"]["uri"]] = n["params"]["diagnostics"]
        return {uri: d for uri, d in latest.items() if d}

    def initialize(self, root, options=None, encodings=None):
        capabilities = {}
        if encodings:
            capabilities["general"] = {"positionEncodings": encodings}
        params = {"processId": None, "rootUri": file_uri(root), "capabilities": capabilities,
                  "workspaceFolders": [{"uri": file_uri(root), "name": "w"}]}
        if options is not None:
            params["initializationOptions"] = options
        answer = self.request("initialize", params)
        self.notify("initialized")
        return answer["result"]

    def open(self, path, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": file_uri(path), "languageId": "yol", "version": version, "text": text}})

    def change(self, path, changes, version):
        self.notify("textDocument/didChange", {
            "textDocument": {"uri": file_uri(path), "version": version},
            "contentChanges": changes})

    def finish(self, shutdown=True, timeout=20):
        if shutdown:
            assert self.request("shutdown")["result"] is None
        self.notify("exit")
        self.process.stdin.close()
        status = self.process.wait(timeout)
        self.process.stdout.close()
        return status
