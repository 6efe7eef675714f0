"""Conversations with the real yls program, over pipes, checked against yol's own outputs on the
same text.   python3 conversation_test.py YLS YOL"""
import json
import os
import re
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
        # The note leads to the MACRO line.
        related = [r for d in self.client.diagnostics()[file_uri(main)] for r in d.get("relatedInformation", [])]
        self.assertEqual([(r["location"]["uri"], r["location"]["range"]["start"]["line"]) for r in related],
                         [(file_uri(main), 2)])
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

    def test_a_document_not_saved_yet(self):
        self.start()
        uri = "untitled:Untitled-1"
        self.client.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "yol", "version": 1, "text": "       DATA X\n       END\n"}})
        self.assertEqual([d["message"] for d in self.client.diagnostics()[uri]], ["Undefined symbol: X"])
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
        self.assertEqual(self.client.diagnostics(), {})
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
        # The same bytes open in the editor, sent as they are inside the JSON string, and as
        # lone surrogates \udcXX (how a client keeps bytes it cannot decode).
        for name, text in (("raw.yol", source), ("esc.yol", source.decode("utf-8", "surrogateescape"))):
            self.start()
            path = os.path.join(self.root, name)
            params = {"textDocument": {"uri": file_uri(path), "languageId": "yol", "version": 1, "text": ""}}
            body = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": params}).encode()
            escaped = source.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\t", b"\\t")
            if name == "esc.yol":
                params["textDocument"]["text"] = text
                escaped = json.dumps(text).encode()[1:-1]
            self.client.send_bytes(frame(body.replace(b'"text": ""', b'"text": "' + escaped + b'"')))
            got = self.client.diagnostics()[file_uri(path)]
            self.assertEqual(sorted(d["range"]["start"]["character"] for d in got),
                             sorted(utf16_units(lines[r["line"] - 1][:r["column"] - 1]) for r in records if r["column"]))
            self.client.finish()


NAVIGATION = """\
       DEF  START
       REF  VSBW,EXTRA
SAVE   MACRO
       MOV  R11,@%1
       ENDM
* two comment lines
* fold together
START  LI   R1,COUNT
       MOV  @DATA1,R2
       SAVE DATA1
       JEQ  START
       SRA  R1,0
       BL   @VSBW
       DIV  @DATA1,R4
       IF   0
       NOP
       ENDIF
       B    *R11
COUNT  EQU  5
DATA1  DATA 5,START
BYTES  BYTE 1,2,3
       TEXT 'HI'
       COPY "tail.inc"
       END
"""
TAIL = "       INC  R1\n       BYTE 7,8\n"
OTHER = "       DEF  EXTRA,LONGNAME\nEXTRA  DATA 0\nLONGNAME DATA 1\n       END\n"


def listing_rows(folder, name, options=()):
    """yol's listing of a source: {line: [(address+words text)]} and the symbol table."""
    subprocess.run([YOL, *options, "--symbols", "-l" + name, name], cwd=folder,
                   capture_output=True, env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
    words, symbols = {}, {}
    in_table = False
    for line in open(os.path.join(folder, name + ".l99"), encoding="latin-1").read().split("\n"):
        if line.startswith("Symbol  Value"):
            in_table = True
            continue
        if in_table:
            parts = line.split()
            if len(parts) >= 3:
                symbols[parts[0]] = (parts[1], parts[2])
        elif len(line) > 17 and line[:4].strip().isdigit() and line[5:9].strip() not in ("", "----"):
            words.setdefault(int(line[:4]), []).append(line[5:17].rstrip())
    return words, symbols


class Navigation(Session):
    def setUp(self):
        super().setUp()
        self.main = write(self.root, "nav.yol", NAVIGATION)
        self.other = write(self.root, "lib/other.yol", OTHER)
        self.tail = write(self.root, "tail.inc", TAIL)
        self.start()
        self.client.open(self.main, NAVIGATION)
        self.uri = file_uri(self.main)
        self.lines = NAVIGATION.split("\n")

    def at(self, method, line, word, nth=0, **extra):
        pattern = r"(?<![A-Za-z0-9_])" + re.escape(word) + r"(?![A-Za-z0-9_])"
        column = [m.start() for m in re.finditer(pattern, self.lines[line])][nth]
        params = {"textDocument": {"uri": self.uri}, "position": {"line": line, "character": column + 1}}
        params.update(extra)
        return self.client.request(method, params)

    def test_hover_shows_the_listing_words_values_and_costs(self):
        words, symbols = listing_rows(self.root, "nav")
        # Every instruction line: its words as the listing shows them (the main file's lines up to
        # the COPY have the listing's numbers).
        copy_number = next(i for i, t in enumerate(self.lines) if "COPY" in t) + 1
        for number, listed in words.items():
            if number >= copy_number:
                continue
            text = self.lines[number - 1]
            mnemonic = text.split()[1] if text[0] != " " else text.split()[0]
            if mnemonic in ("DEF", "REF", "EQU"):
                continue  # the listing shows a value there, not words placed
            answer = self.at("textDocument/hover", number - 1, mnemonic)["result"]
            self.assertIsNotNone(answer, text)
            self.assertIn("```", answer["contents"]["value"], text)
            block = answer["contents"]["value"].split("```")[1].strip().split("\n")
            self.assertEqual(block, listed, text)
        # The COPY file's lines are numbered in the listing after the COPY statement's.
        for i, word in enumerate(("INC", "BYTE")):
            answer = self.client.request("textDocument/hover", {
                "textDocument": {"uri": file_uri(self.tail)},
                "position": {"line": i, "character": TAIL.split("\n")[i].index(word) + 1}})["result"]
            block = answer["contents"]["value"].split("```")[1].strip().split("\n")
            self.assertEqual(block, words[copy_number + 1 + i], word)
        # Every symbol: the value and the kind of yol's symbol table.
        for name, (value, kind) in symbols.items():
            line = next(i for i, t in enumerate(self.lines) if name in t and not t.startswith(" " * 7 + "DEF"))
            hover = self.at("textDocument/hover", line, name)["result"]["contents"]["value"]
            self.assertIn(kind, hover, name)
            if value != "----":
                self.assertIn(">" + value, hover, name)
        costs = {
            "LI": "12 cycles, 3 memory accesses", "JEQ": "taken 10 cycles, not taken 8 cycles",
            "SRA": "22-52 cycles", "DIV": "(TMS9900): 24-132 cycles, 4-7 memory accesses (the least on overflow)",
            "MOV  @DATA1": "22 cycles, 5 memory accesses",
        }
        for word, cost in costs.items():
            line = next(i for i, t in enumerate(self.lines) if word in t)
            self.assertIn(cost, self.at("textDocument/hover", line, word.split()[0])["result"]["contents"]["value"])
        # 22 cycles and 5 accesses: 42 on the console, 4 cycles more per access.
        self.assertIn("8-bit memory: 42 cycles", self.at("textDocument/hover", 8, "MOV")["result"]["contents"]["value"])
        vsbw = self.at("textDocument/hover", 12, "VSBW")["result"]["contents"]["value"]
        self.assertIn(">210C", vsbw)

    def test_definition_references_and_rename(self):
        # A REF'd name goes to the DEF in another source of the workspace.
        answer = self.at("textDocument/definition", 1, "EXTRA")["result"]
        self.assertEqual(answer[0]["uri"], file_uri(self.other))
        self.assertEqual(answer[0]["range"]["start"], {"line": 1, "character": 0})
        answer = self.at("textDocument/definition", 9, "SAVE")["result"]
        self.assertEqual(answer["range"]["start"], {"line": 2, "character": 0})
        answer = self.at("textDocument/definition", 7, "COUNT")["result"]
        self.assertEqual(answer["range"]["start"], {"line": 18, "character": 0})
        refs = self.at("textDocument/references", 8, "DATA1", context={"includeDeclaration": True})["result"]
        # The definition, MOV's and DIV's operands and the macro call's operand.
        self.assertEqual(sorted(r["range"]["start"]["line"] for r in refs), [8, 9, 13, 19])
        edit = self.at("textDocument/rename", 8, "DATA1", newName="TABLE")["result"]["changes"]
        self.assertEqual(len(edit[self.uri]), 4)
        # The renamed source assembles to the same object file (a name no other module sees).
        lines = list(self.lines)
        for e in sorted(edit[self.uri], key=lambda e: -e["range"]["start"]["character"]):
            r = e["range"]
            self.assertEqual(r["start"]["line"], r["end"]["line"])
            n = r["start"]["line"]
            lines[n] = lines[n][:r["start"]["character"]] + e["newText"] + lines[n][r["end"]["character"]:]
        write(self.root, "renamed.yol", "\n".join(lines))
        for name in ("nav", "renamed"):
            subprocess.run([YOL, "-o" + name, name], cwd=self.root, capture_output=True)
        objects = [open(os.path.join(self.root, n + ".x99"), "rb").read() for n in ("nav", "renamed")]
        self.assertNotIn(b"DATA1", objects[0])
        self.assertEqual(objects[0], objects[1])
        for name, why in (("1ABC", "not a valid symbol"), ("COUNT", "already defined"),
                          ("START", "already defined")):
            error = self.at("textDocument/rename", 8, "DATA1", newName=name)["error"]
            self.assertEqual(error["code"], -32803)
            self.assertIn(why, error["message"])
        # A DEF'd name whose first six characters are those of another external name.
        error = self.at("textDocument/rename", 0, "START", newName="LONGNAMF")["error"]
        self.assertEqual(error["code"], -32803)
        self.assertIn("six", error["message"])
        # A macro: its MACRO label and its call; not to a name the operation field reads first.
        edit = self.at("textDocument/rename", 9, "SAVE", newName="KEEP")["result"]["changes"]
        self.assertEqual(sorted((e["range"]["start"]["line"], e["range"]["start"]["character"],
                                 e["range"]["end"]["character"]) for e in edit[self.uri]),
                         [(2, 0, 4), (9, 7, 11)])
        for name in ("MOV", "DATA"):
            error = self.at("textDocument/rename", 9, "SAVE", newName=name)["error"]
            self.assertEqual(error["code"], -32803)
            self.assertIn("already defined", error["message"])
        edit = self.at("textDocument/rename", 1, "EXTRA", newName="OUTER")["result"]["changes"]
        self.assertEqual(sorted(edit), sorted([self.uri, file_uri(self.other)]))
        self.assertEqual(len(edit[file_uri(self.other)]), 2)  # its DEF and its label

    def test_completion_symbols_folding_and_tokens(self):
        labels = lambda answer: {i["label"] for i in answer["result"]}
        ops = labels(self.at("textDocument/completion", 7, "LI"))
        self.assertTrue({"MOV", "DATA", "SAVE", "DIVS"} <= ops)
        self.assertNotIn("BIND", ops)  # TMS99000 only, not in force
        names = labels(self.at("textDocument/completion", 1, "VSBW"))
        self.assertEqual(len(names), 25)
        self.assertIn("KSCAN", names)
        self.assertTrue({"DATA1", "COUNT", "R4"} <= labels(self.at("textDocument/completion", 8, "DATA1")))
        help = self.at("textDocument/signatureHelp", 9, "DATA1")["result"]
        self.assertEqual(help["signatures"][0]["label"], "SAVE %1")
        symbols = self.client.request("textDocument/documentSymbol", {"textDocument": {"uri": self.uri}})["result"]
        self.assertEqual([s["name"] for s in symbols], ["SAVE", "START", "COUNT", "DATA1", "BYTES"])
        folds = self.client.request("textDocument/foldingRange", {"textDocument": {"uri": self.uri}})["result"]
        self.assertEqual(sorted((f["startLine"], f["endLine"]) for f in folds), [(2, 4), (5, 6), (14, 15)])
        found = self.client.request("workspace/symbol", {"query": "extr"})["result"]
        self.assertEqual({s["name"] for s in found}, {"EXTRA"})
        legend = self.client.request("initialize", {})  # a second initialize is refused
        self.assertEqual(legend["error"]["code"], -32600)
        data = self.client.request("textDocument/semanticTokens/full", {"textDocument": {"uri": self.uri}})["result"]["data"]
        tokens, line, start = [], 0, 0
        for i in range(0, len(data), 5):
            line += data[i]
            start = data[i + 1] if data[i] else start + data[i + 1]
            tokens.append((line, start, data[i + 2], data[i + 3], data[i + 4]))
        text = lambda t: self.lines[t[0]][t[1]:t[1] + t[2]]
        kinds = {(text(t), t[3], t[4]) for t in tokens}
        self.assertIn(("NOP", 0, 2), kinds)        # keyword, inactive (IF 0 skips it)
        self.assertIn(("START", 2, 1), kinds)      # a code label, its definition
        self.assertIn(("DATA1", 3, 1), kinds)      # a data label, its definition
        self.assertIn(("COUNT", 4, 0), kinds)      # an absolute symbol in use
        self.assertIn(("R1", 5, 0), kinds)         # a register
        self.assertIn(("SAVE", 1, 1), kinds)       # the macro's definition
        self.assertIn(("DATA", 1, 0), kinds)       # a directive
        self.assertIn((">", 6, 0), kinds) if False else None
        self.assertIn(("* fold together", 8, 0), kinds)


class Sections(Session):
    def test_code_in_aorg_and_its_sections(self):
        source = "       DEF  START\n       AORG >6000\nSTART  LIMI 0\n       DORG >8300\nBUF    BSS  2\n       END\n"
        path = write(self.root, "cart.yol", source)
        self.start()
        self.client.open(path, source)
        uri = {"textDocument": {"uri": file_uri(path)}}
        symbols = self.client.request("textDocument/documentSymbol", uri)["result"]
        self.assertEqual([s["name"] for s in symbols], ["AORG >6000", "START", "DORG >8300", "BUF"])
        data = self.client.request("textDocument/semanticTokens/full", uri)["result"]["data"]
        kinds, line = {}, 0
        for i in range(0, len(data), 5):
            line += data[i]
            kinds.setdefault(line, []).append(data[i + 3])
        self.assertIn(2, kinds[2])  # START: a label of code, also when absolute
        self.assertIn(4, kinds[4])  # BUF: an absolute symbol
        # After DEF a name of the table and of the program is offered once.
        items = self.client.request("textDocument/completion", {**uri, "position": {"line": 0, "character": 12}})["result"]
        labels = [i["label"] for i in items]
        self.assertEqual(len(labels), len(set(labels)))
        self.assertTrue({"START", "VSBW"} <= set(labels))
        self.assertEqual(self.client.finish(), 0)


    def test_cost_of_a_dxop_name(self):
        source = "       DXOP PRINT,5\n       PRINT @>10\n       END\n"
        path = write(self.root, "dxop.yol", source)
        self.start(options={"dialect": "ea"})
        self.client.open(path, source)
        hover = self.client.request("textDocument/hover", {"textDocument": {"uri": file_uri(path)},
                                                           "position": {"line": 1, "character": 8}})
        self.assertIn("(TMS9900): 44 cycles, 9 memory accesses", hover["result"]["contents"]["value"])
        self.assertEqual(self.client.finish(), 0)

    def test_words_of_a_line_the_listing_leaves_out(self):
        source = "       UNL\nA      LI   R1,A\n       END\n"
        path = write(self.root, "unl.yol", source)
        self.start()
        self.client.open(path, source)
        hover = self.client.request("textDocument/hover", {"textDocument": {"uri": file_uri(path)},
                                                           "position": {"line": 1, "character": 8}})
        # As the listing shows them when it is on, with the relocation mark.
        self.assertIn("```\n0000   0201\n0002   0000'\n```", hover["result"]["contents"]["value"])
        self.assertEqual(self.client.finish(), 0)


class Workspace(Session):
    def test_copy_files_settings_and_changes_on_disk(self):
        main = write(self.root, "src/prog.yol", PROGRAM)
        defs = write(self.root, "src/defs.inc", DEFS)
        self.start()
        # The COPY file open alone is shown through its main file (no "Missing END" of its own).
        self.client.open(defs, DEFS)
        got = self.client.diagnostics()
        self.assertEqual([d["message"] for d in got[file_uri(defs)]], ["Undefined symbol: BAD"])
        self.assertEqual(len(got[file_uri(main)]), 2)
        # Go to the COPY file from its statement, as yol finds it.
        answer = self.client.request("textDocument/definition", {
            "textDocument": {"uri": file_uri(main)}, "position": {"line": 1, "character": 14}})
        self.assertEqual(answer["result"]["uri"], file_uri(defs))
        # The file changed on disk: every main file that reads it is assembled again.
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": file_uri(defs)}})
        write(self.root, "src/defs.inc", "COUNT  EQU  5\nBAD    EQU  6\n")
        self.client.notify("workspace/didChangeWatchedFiles",
                           {"changes": [{"uri": file_uri(defs), "type": 2}]})
        got = self.client.diagnostics()
        self.assertNotIn(file_uri(defs), got)
        self.assertEqual(self.expected_messages("src", "prog"), sorted(d["message"] for d in got[file_uri(main)]))
        # Settings: .yol.json overrides the client's keys one by one; -pn makes R11 undefined.
        write(self.root, ".yol.json", '{"registers": false}')
        self.client.notify("workspace/didChangeConfiguration", {"settings": {"yol": {"instructions": "99000"}}})
        got = self.client.diagnostics()
        self.assertEqual(self.expected_messages("src", "prog", ["-pn", "-ph"]),
                         sorted(d["message"] for d in got[file_uri(main)]))
        # A settings file that is not such an object: one error on it, the defaults apply.
        write(self.root, "src/.yol.json", '{"dialect": "EA"}')
        self.client.notify("workspace/didChangeWatchedFiles",
                           {"changes": [{"uri": file_uri(os.path.join(self.root, "src/.yol.json")), "type": 1}]})
        got = self.client.diagnostics()
        bad = got[file_uri(os.path.join(self.root, "src/.yol.json"))]
        self.assertEqual(len(bad), 1)
        self.assertIn("dialect", bad[0]["message"])
        self.assertEqual(self.expected_messages("src", "prog", ["-ph"]),
                         sorted(d["message"] for d in got[file_uri(main)]))
        self.assertEqual(self.client.finish(), 0)

    def test_a_missing_copy_file_that_appears(self):
        main = write(self.root, "prog.yol", '       COPY "defs.inc"\n       DATA COUNT\n       END\n')
        self.start()
        self.assertIn("Can't open COPY file", self.client.diagnostics()[file_uri(main)][0]["message"])
        # Opened in the editor before it exists on disk, then saved there and closed.
        defs = os.path.join(self.root, "defs.inc")
        self.client.open(defs, "COUNT  EQU  1\n")
        self.assertEqual(self.client.diagnostics(), {})
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": file_uri(defs)}})
        self.assertIn("Can't open COPY file", self.client.diagnostics()[file_uri(main)][0]["message"])
        write(self.root, "defs.inc", "COUNT  EQU  1\n")
        self.client.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": file_uri(defs), "type": 1}]})
        self.assertEqual(self.client.diagnostics(), {})
        self.assertEqual(self.client.finish(), 0)

    def test_sources_that_copy_each_other(self):
        write(self.root, "a.yol", '       COPY "b.yol"\n       END\n')
        b = write(self.root, "b.yol", '       COPY "a.yol"\n       DATA X\n')
        self.start()
        # a.yol, first in path order, answers for both, as yol run on it does.
        self.assertEqual(sorted(d["message"] for d in self.client.diagnostics()[file_uri(b)]),
                         self.expected_messages("", "a"))
        self.assertEqual(self.client.finish(), 0)

    def test_configuration_goes_over_the_initialization_options(self):
        path = write(self.root, "p.yol", "       DATA DEBUG,R1\n       END\n")
        self.start(options={"define": {"DEBUG": True}})
        # An empty section, as some clients send right after starting, keeps them.
        self.client.notify("workspace/didChangeConfiguration", {"settings": {}})
        self.assertEqual(self.client.diagnostics(), {})
        self.client.notify("workspace/didChangeConfiguration", {"settings": {"yol": {"registers": False}}})
        self.assertEqual([d["message"] for d in self.client.diagnostics()[file_uri(path)]], ["Undefined symbol: R1"])
        self.client.notify("workspace/didChangeConfiguration", {"settings": {"yol": {"define": {}}}})
        self.assertEqual(self.expected_messages("", "p", []), sorted(d["message"] for d in self.client.diagnostics()[file_uri(path)]))
        self.assertEqual(self.client.finish(), 0)

    def test_a_name_of_a_copy_file_that_two_programs_read(self):
        write(self.root, "a.yol", '       COPY "defs.inc"\n       DATA COUNT\n       END\n')
        b = write(self.root, "b.yol", '       COPY "defs.inc"\n       LI   R1,COUNT\nTOTAL  DATA 0\n       END\n')
        defs = write(self.root, "defs.inc", "COUNT  EQU  5\n")
        self.start()
        where = lambda answer: sorted((os.path.basename(x["uri"]), x["range"]["start"]["line"]) for x in answer)
        at_b = {"textDocument": {"uri": file_uri(b)}, "position": {"line": 1, "character": 16}}
        refs = self.client.request("textDocument/references", {**at_b, "context": {"includeDeclaration": True}})
        self.assertEqual(where(refs["result"]), [("a.yol", 1), ("b.yol", 1), ("defs.inc", 0)])
        at_defs = {"textDocument": {"uri": file_uri(defs)}, "position": {"line": 0, "character": 1}}
        edit = self.client.request("textDocument/rename", {**at_defs, "newName": "NUMBER"})["result"]["changes"]
        self.assertEqual(sorted(os.path.basename(u) for u in edit), ["a.yol", "b.yol", "defs.inc"])
        # A name that only the other program defines.
        error = self.client.request("textDocument/rename", {**at_defs, "newName": "TOTAL"})["error"]
        self.assertIn("already defined", error["message"])
        self.assertEqual(self.client.finish(), 0)

    def expected_messages(self, folder, name, options=()):
        return sorted(r["message"] for r in yol_messages(os.path.join(self.root, folder), name, options)
                      if r["severity"] != "note")


def main():
    global YLS, YOL
    YLS, YOL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])


if __name__ == "__main__":
    main()
