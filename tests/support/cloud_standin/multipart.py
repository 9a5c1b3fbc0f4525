"""Reads a multipart/form-data body into its parts, byte for byte."""
import re


def boundary_of(content_type):
    match = re.search(r'boundary="?([^";]+)"?', content_type or "")
    return match.group(1).encode("latin-1") if match else None


def _disposition_params(value):
    params = {}
    for name, quoted, bare in re.findall(r';\s*([\w*-]+)=(?:"((?:[^"\\]|\\.)*)"|([^;]*))', value):
        params[name.lower()] = quoted if quoted or not bare else bare.strip()
    return params


def parse_multipart(content_type, body):
    """Returns [{name, filename, content_type, headers, data}] or raises ValueError."""
    boundary = boundary_of(content_type)
    if boundary is None:
        raise ValueError("no boundary in Content-Type")
    delimiter = b"--" + boundary
    sections = body.split(delimiter)
    if len(sections) < 3 or not sections[-1].startswith(b"--"):
        raise ValueError("body does not end with the closing delimiter")
    parts = []
    for section in sections[1:-1]:
        if not section.startswith(b"\r\n") or not section.endswith(b"\r\n"):
            raise ValueError("part not framed by CRLF")
        head, separator, data = section[2:-2].partition(b"\r\n\r\n")
        if not separator:
            raise ValueError("part without a blank line after its headers")
        headers = {}
        for line in head.decode("latin-1").split("\r\n"):
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        params = _disposition_params(headers.get("content-disposition", ""))
        parts.append({
            "name": params.get("name"),
            "filename": params.get("filename"),
            "content_type": headers.get("content-type"),
            "headers": headers,
            "data": data,
        })
    return parts
