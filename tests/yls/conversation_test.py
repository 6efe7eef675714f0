"""Conversations with the real yls program, over pipes, checked against yol's own outputs on the
same text.   python3 conversation_test.py YLS YOL"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

from lsp_client import Client, file_uri, frame

YLS = YOL = None


def yol_messages(folder, name, options=()):
    """yol --diagnostics=json on a file of the folder, as records."""
    run = subprocess.run([YOL, *options, "--diagnostics=json", name], cwd=folder,
                         capture_output=True, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    return [json.loads(line) for line in run.stderr.decode().splitlines() if line]


def utf16_units(text_bytes):
    return len(text_bytes.decode("utf-8", "surrogateescape").encode("utf-16-le", "surrogatepass")) // 2


def write(folder, name, text):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode() if isinstance(text, str) else text)
    return path


class Session(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.dir.name)
        self.client = None

    def tearDown(self):
        if self.client:
            for stream in (self.client.process.stdin, self.client.process.stdout):
                try:
                    stream.close()
                except OSError:
                    pass
        if self.client and self.client.process.poll() is None:
            self.client.process.kill()
            self.client.process.wait()
        self.dir.cleanup()

    def start(self, **kwargs):
        self.client = Client(YLS, cwd=self.root)
        return self.client.initialize(self.root, **kwargs)


class LifeCycle(Session):
    def test_help_and_version(self):
        for option, words in (("--help", "Usage: yls"), ("--version", "yls (yol toolchain)")):
            run = subprocess.run([YLS, option], capture_output=True, input=b"")
            self.assertEqual(run.returncode, 0)
            self.assertIn(words, run.stdout.decode())

    def test_exit_status_says_whether_shutdown_came_first(self):
        self.start()
        self.assertEqual(self.client.finish(shutdown=True), 0)
        self.start()
        self.assertEqual(self.client.finish(shutdown=False), 1)
        # The stream ends without exit.
        self.start()
        self.client.process.stdin.close()
        self.assertEqual(self.client.process.wait(20), 1)

    def test_announces_incremental_sync_and_the_encoding(self):
        caps = self.start()["capabilities"]
        self.assertEqual(caps["textDocumentSync"]["change"], 2)
        self.assertTrue(caps["textDocumentSync"]["openClose"])
        self.assertEqual(caps["positionEncoding"], "utf-16")
        self.client.finish()
        caps = self.start(encodings=["utf-16", "utf-8"])["capabilities"]
        self.assertEqual(caps["positionEncoding"], "utf-8")


class Errors(Session):
    def code(self, answer):
        return answer.get("error", {}).get("code")

    def test_error_codes_of_the_protocol(self):
        client = self.client = Client(YLS, cwd=self.root)
        self.assertEqual(self.code(client.request("textDocument/hover", {})), -32002)
        client.initialize(self.root)
        self.assertEqual(self.code(client.request("no/such/method")), -32601)
        client.notify("no/such/notification")
        # Malformed JSON: ParseError with a null id, and the server goes on.
        client.send_bytes(frame(b'{"jsonrpc": "2.0", "id": 7, "method": '))
        answer = client.read_message(20)
        self.assertEqual(self.code(answer), -32700)
        self.assertIsNone(answer["id"])
        # Valid JSON that is no request.
        client.send_bytes(frame(b'[1, 2]'))
        self.assertEqual(self.code(client.read_message(20)), -32600)
        # A message shorter than its Content-Length takes the start of the next one with it: the
        # server answers ParseError and reads the next message from its header.
        body = b'{"jsonrpc":"2.0","id":50,"method":"no/such/method"}'
        client.send_bytes(b"Content-Length: %d\r\n\r\n" % (len(body) + 30) + body[:-10])
        client.send_bytes(frame({"jsonrpc": "2.0", "id": 51, "method": "no/such/method"}))
        self.assertEqual(self.code(client.read_message(20)), -32700)
        self.assertEqual(self.code(client.wait_response(51)), -32601)
        # A header without a length.
        client.send_bytes(b"Content-Type: x\r\n\r\n")
        self.assertEqual(self.code(client.read_message(20)), -32700)
        self.assertIsNone(client.request("shutdown")["result"])
        self.assertEqual(self.code(client.request("textDocument/hover", {})), -32600)
        self.assertEqual(client.finish(shutdown=False), 0)

    def test_cancelled_request_is_answered_request_cancelled(self):
        client = self.client = Client(YLS, cwd=self.root)
        client.initialize(self.root)
        # The request and its cancellation arrive together, before the server answers.
        request = {"jsonrpc": "2.0", "id": 99, "method": "textDocument/documentSymbol",
                   "params": {"textDocument": {"uri": file_uri(os.path.join(self.root, "a.yol"))}}}
        cancel = {"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 99}}
        client.send_bytes(frame(request) + frame(cancel))
        self.assertEqual(self.code(client.wait_response(99)), -32800)
        # A cancellation of a request already answered changes nothing.
        client.notify("$/cancelRequest", {"id": 1})
        self.assertEqual(self.code(client.request("no/such/method")), -32601)
        self.assertEqual(client.finish(), 0)

    def test_truncated_message_at_the_end_of_the_stream(self):
        client = self.client = Client(YLS, cwd=self.root)
        client.initialize(self.root)
        client.send_bytes(b'Content-Length: 500\r\n\r\n{"jsonrpc":"2.0","id":3')
        client.process.stdin.close()
        self.assertEqual(client.process.wait(20), 1)


PROGRAM = """\
       DEF  START
       COPY "defs.inc"
SAVE   MACRO
       MOV  R11,@%1
       ENDM
START  LI   R1,COUNT
       MOV  @UNDEF,R2
       SAVE NOWHERE
       B    *R11
       END
"""
DEFS = "COUNT  EQU  5\n       MOV  R0,@BAD\n"


class Diagnostics(Session):
    def expected(self, name, options=()):
        """yol's messages as (file, line, start units, severity, message) with notes."""
        out = []
        for r in yol_messages(self.root, name, options):
            if r["severity"] == "note":
                out[-1][-1].append(r["message"])
                continue
            path = os.path.join(self.root, r["file"])
            line = open(path, "rb").read().split(b"\n")[r["line"] - 1]
            start = utf16_units(line[:r["column"] - 1]) if r["column"] else 0
            severity = 2 if r["severity"] == "warning" else 1
            out.append((file_uri(path), r["line"] - 1, start, severity, r["message"], []))
        return sorted(out)

    def actual(self):
        out = []
        for uri, diagnostics in self.client.diagnostics().items():
            for d in diagnostics:
                notes = [r["message"] for r in d.get("relatedInformation", [])]
                out.append((uri, d["range"]["start"]["line"], d["range"]["start"]["character"],
                            d["severity"], d["message"], notes))
        return sorted(out)

    def test_main_file_copy_file_and_macro_messages_agree_with_yol(self):
        main = write(self.root, "prog.yol", PROGRAM)
        write(self.root, "defs.inc", DEFS)
        self.start()
        self.client.open(main, PROGRAM)
        expected = self.expected("prog")
        self.assertEqual(len(expected), 3)
        self.assertIn(file_uri(os.path.join(self.root, "defs.inc")), [e[0] for e in expected])
        self.assertTrue(any(e[5] for e in expected))  # the macro's note
        self.assertEqual(self.actual(), expected)
        # An unsaved change: yol sees the same text once it is saved.
        lines = PROGRAM.split("\n")
        self.client.change(main, [{"range": {"start": {"line": 6, "character": 13},
                                             "end": {"line": 6, "character": 18}},
                                   "text": "COUNT"}], 2)
        text = "\n".join(lines[:6] + ["       MOV  @COUNT,R2"] + lines[7:])
        write(self.root, "prog.yol", text)
        expected = self.expected("prog")
        self.assertEqual(len(expected), 2)
        self.assertEqual(self.actual(), expected)
        # The whole text replaced.
        self.client.change(main, [{"text": "       END\n"}], 3)
        self.assertEqual(self.actual(), [])
        self.assertEqual(self.client.finish(), 0)

    def test_columns_after_tabs_and_bytes_beyond_ascii(self):
        # A tab, a two-byte letter, a four-byte character and a byte that is not UTF-8.
        source = "* caf\u00e9 \U0001F600\n\tMOV\t@UNDEF,R1\n\u00e9X\u00e9   DATA \U0001F600X,NOPE\n       END\n".encode()
        source = source.replace(b"NOPE", b"NOPE\xff")
        write(self.root, "pos.yol", source)
        # Read from disk (not open), so the invalid byte reaches the assembler as it is.
        for encodings, count in ((None, utf16_units), (["utf-8"], len)):
            self.start(encodings=encodings)
            got = self.client.diagnostics().get(file_uri(os.path.join(self.root, "pos.yol")), [])
            records = yol_messages(self.root, "pos")
            self.assertGreaterEqual(len(records), 2)
            lines = source.split(b"\n")
            want = sorted((r["line"] - 1, count(lines[r["line"] - 1][:r["column"] - 1]))
                          for r in records if r["column"])
            self.assertEqual(sorted((d["range"]["start"]["line"], d["range"]["start"]["character"])
                                    for d in got), want)
            self.client.finish()


def main():
    global YLS, YOL
    YLS, YOL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])


if __name__ == "__main__":
    main()
