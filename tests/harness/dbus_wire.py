"""Decoding of raw D-Bus messages, as written by `dbus-monitor --binary`."""

import struct
from dataclasses import dataclass

_ALIGN = {"y": 1, "b": 4, "n": 2, "q": 2, "i": 4, "u": 4, "x": 8, "t": 8, "d": 8, "h": 4,
          "s": 4, "o": 4, "g": 1, "v": 1, "a": 4, "(": 8, "{": 8}
_FIXED = {"y": "B", "b": "I", "n": "h", "q": "H", "i": "i", "u": "I", "x": "q", "t": "Q",
          "d": "d", "h": "I"}
_HEADER_FIELDS = {1: "path", 2: "interface", 3: "member", 4: "error_name", 5: "reply_serial",
                  6: "destination", 7: "sender", 8: "signature"}
_METHOD_CALL, _SIGNAL = 1, 4


@dataclass
class Message:
    kind: str            # "method_call", "method_return", "error" or "signal"
    path: str | None
    interface: str | None
    member: str | None
    sender: str | None
    body: list


def _single_type_end(sig, i):
    """Index just past the single complete type that starts at sig[i]."""
    c = sig[i]
    if c == "a":
        return _single_type_end(sig, i + 1)
    if c in "({":
        close = ")" if c == "(" else "}"
        i += 1
        while sig[i] != close:
            i = _single_type_end(sig, i)
        return i + 1
    return i + 1


def split_signature(sig):
    types, i = [], 0
    while i < len(sig):
        end = _single_type_end(sig, i)
        types.append(sig[i:end])
        i = end
    return types


class _Reader:
    def __init__(self, data, endian):
        self.data, self.endian, self.pos = data, endian, 0

    def align(self, n):
        self.pos += (-self.pos) % n

    def fixed(self, code):
        fmt = self.endian + _FIXED[code]
        self.align(struct.calcsize(fmt))
        (value,) = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return bool(value) if code == "b" else value

    def text(self, length):
        value = self.data[self.pos:self.pos + length].decode("utf-8", "replace")
        self.pos += length + 1  # trailing NUL
        return value

    def value(self, t):
        c = t[0]
        if c in _FIXED:
            return self.fixed(c)
        if c in "so":
            return self.text(self.fixed("u"))
        if c == "g":
            return self.text(self.fixed("y"))
        if c == "v":
            return self.value(self.value("g"))
        if c == "(":
            self.align(8)
            return tuple(self.value(m) for m in split_signature(t[1:-1]))
        if c == "a":
            return self._array(t[1:])
        raise ValueError(f"unsupported D-Bus type {t!r}")

    def _array(self, element):
        length = self.fixed("u")
        self.align(_ALIGN[element[0]])
        end = self.pos + length
        if element[0] == "{":
            key_type, value_type = split_signature(element[1:-1])
            result = {}
            while self.pos < end:
                self.align(8)
                key = self.value(key_type)
                result[key] = self.value(value_type)
            return result
        items = []
        while self.pos < end:
            items.append(self.value(element))
        return items


def _parse_one(data, start):
    endian = "<" if data[start:start + 1] == b"l" else ">"
    kind_code = data[start + 1]
    body_length, _serial, fields_length = struct.unpack_from(endian + "III", data, start + 4)
    header_end = start + 16 + fields_length
    body_start = header_end + (-(16 + fields_length)) % 8  # messages are not padded apart
    total = body_start - start + body_length
    if start + total > len(data):
        return None, start  # incomplete: the monitor is still writing it
    header = _Reader(data[start:header_end], endian)
    header.pos = 16
    fields = {}
    while header.pos < len(header.data):
        header.align(8)
        code = header.fixed("y")
        fields[_HEADER_FIELDS.get(code, code)] = header.value("v")
    body_reader = _Reader(data[body_start:body_start + body_length], endian)
    body = [body_reader.value(t) for t in split_signature(fields.get("signature", ""))]
    kind = {_METHOD_CALL: "method_call", 2: "method_return", 3: "error", _SIGNAL: "signal"}
    message = Message(kind.get(kind_code, str(kind_code)), fields.get("path"),
                      fields.get("interface"), fields.get("member"), fields.get("sender"), body)
    return message, start + total


def parse_stream(data):
    """All complete messages in a concatenation of raw D-Bus messages."""
    messages, pos = [], 0
    while len(data) - pos >= 16:
        message, pos_after = _parse_one(data, pos)
        if message is None:
            break
        messages.append(message)
        pos = pos_after
    return messages
