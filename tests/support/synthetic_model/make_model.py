#!/usr/bin/env python3
"""Writes a small ggml whisper model file that whisper.cpp loads and that
recognises a known text, whatever audio it is given.

The encoder is all zeros and cross-attention is switched off, so the audio
never matters. The decoder is built so that it can be read like a table:

* every position carries a large constant in one residual dimension and every
  written vector sums to zero (a "balance" dimension takes the rest), so each
  layer norm is, to within 0.2 %, the identity on the other dimensions;
* the tokens of interest have one-hot embeddings; all others are zero;
* self-attention head 0 looks for the prompt marker token (default
  " Quendrava") anywhere before the current position, head 1 for the
  language token <|de|>; each raises a flag dimension when found;
* the MLP of layer 0 holds one hidden unit per rule "after token A, with these
  flags, comes token B", and the tied output projection turns that into the
  next-token logits.

The rules give three transcripts:

* plain:    <|0.00|> hello world <|30.00|>          (language forced to "en")
* prompt:   <|0.00|> Quendrava world <|30.00|>      (marker in the prompt)
* detected: <|0.00|> hallo welt <|30.00|>            (language detected)

and <|startoftranscript|> -> <|de|>, so language detection picks German.
Each word is one vocabulary token (a leading space is added), and the words
of one transcript must differ from each other.

--dims tiny / base give the real dimensions of those models (77 MB / 148 MB)
for speed measurements; the small default (about 7 MB) is for tests.

Models whisper.cpp cannot run, for tests of what refuses or stops them:
--all-f32 stores every tensor as f32 (its convolutions need f16 kernels),
--label f16=bf16 or f32=i32 writes another type of the same size over a
tensor's data, and --poison nan or inf fills the decoder's final layer norm
with that value, so every logit is NaN and no transcript ever ends.
"""
import argparse
import math
import struct
import sys

GGML_MAGIC = 0x67676D6C
F32, F16 = 0, 1
TYPE_IDS = {"f32": F32, "f16": F16, "i32": 26, "bf16": 30}
N_VOCAB = 51865  # multilingual: 99 languages
FILE_TOKENS = 50257  # ids 0..50256 are stored; whisper.cpp names the special ones
EOT, SOT = 50257, 50258
LANG_EN, LANG_DE = SOT + 1 + 0, SOT + 1 + 2
TRANSCRIBE = 50359
TS_BEGIN = 50364
TS_END = TS_BEGIN + 1500  # <|30.00|>

DIMS = {
    # n_audio_ctx, n_state, n_head, n_audio_layer, n_text_ctx, n_text_layer
    # (two decoder layers would make whisper.cpp treat the model as distilled)
    "small": (1500, 64, 2, 1, 448, 1),
    "tiny": (1500, 384, 6, 4, 448, 4),
    "base": (1500, 512, 8, 6, 448, 6),
}

CONSTANT = 1000.0  # the residual constant that keeps layer norms linear
GATE = 20.0  # hidden-unit input per satisfied condition
TARGET_LOGIT = 30.0
EOT_LOGIT = 10.0  # lets unfinished alternatives end at once
FOCUS = 16.0  # query and key size: attention scores of ~30 on the looked-for token


def slaney_mel_filters(n_mels=80, n_fft=400, sample_rate=16000):
    """The 80 x 201 mel filterbank whisper uses (slaney scale and norm)."""
    def hz_to_mel(f):
        f_sp = 200.0 / 3
        mel = f / f_sp
        min_log_hz, logstep = 1000.0, math.log(6.4) / 27.0
        if f >= min_log_hz:
            mel = min_log_hz / f_sp + math.log(f / min_log_hz) / logstep
        return mel

    def mel_to_hz(m):
        f_sp = 200.0 / 3
        min_log_mel, logstep = 1000.0 / f_sp, math.log(6.4) / 27.0
        if m >= min_log_mel:
            return 1000.0 * math.exp(logstep * (m - min_log_mel))
        return f_sp * m

    n_bins = n_fft // 2 + 1
    fft_freqs = [i * sample_rate / n_fft for i in range(n_bins)]
    lo, hi = hz_to_mel(0.0), hz_to_mel(sample_rate / 2)
    mel_pts = [mel_to_hz(lo + (hi - lo) * i / (n_mels + 1)) for i in range(n_mels + 2)]
    rows = []
    for m in range(n_mels):
        left, centre, right = mel_pts[m], mel_pts[m + 1], mel_pts[m + 2]
        norm = 2.0 / (right - left)
        row = []
        for f in fft_freqs:
            rise = (f - left) / (centre - left)
            fall = (right - f) / (right - centre)
            row.append(max(0.0, min(rise, fall)) * norm)
        rows.append(row)
    return n_mels, n_bins, rows


class Tensor:
    """A zero-filled tensor in PyTorch order (slowest dimension first)."""

    def __init__(self, name, shape, ttype):
        self.name, self.shape, self.ttype = name, shape, ttype
        self.count = 1
        for n in shape:
            self.count *= n
        self.data = bytearray(self.count * (2 if ttype == F16 else 4))

    def set(self, index, value):
        flat = 0
        for i, n in zip(index, self.shape):
            flat = flat * n + i
        fmt, size = ("<e", 2) if self.ttype == F16 else ("<f", 4)
        struct.pack_into(fmt, self.data, flat * size, value)

    def add(self, index, value):
        flat = 0
        for i, n in zip(index, self.shape):
            flat = flat * n + i
        fmt, size = ("<e", 2) if self.ttype == F16 else ("<f", 4)
        (old,) = struct.unpack_from(fmt, self.data, flat * size)
        struct.pack_into(fmt, self.data, flat * size, old + value)

    def write(self, out, labels):
        ne = list(reversed(self.shape))  # ggml lists the fastest dimension first
        name = self.name.encode()
        out.write(struct.pack("<iii", len(ne), len(name), labels.get(self.ttype, self.ttype)))
        out.write(struct.pack("<%di" % len(ne), *ne))
        out.write(name)
        out.write(self.data)


def vocabulary(words):
    tokens = [bytes([b]) for b in range(256)]
    for word in words:
        tokens.append(word.encode())
    # Filler tokens that no text ever contains (not valid UTF-8).
    while len(tokens) < FILE_TOKENS:
        tokens.append(b"\xff\xfe" + str(len(tokens)).encode())
    return tokens


def build(args):
    audio_ctx, state, heads, audio_layers, text_ctx, text_layers = DIMS[args.dims]
    audio_ctx = args.audio_ctx or audio_ctx
    text_ctx = args.text_ctx or text_ctx
    head_size = state // heads
    as_token = lambda w: " " + w
    plain = [as_token(w) for w in args.words.split()]
    prompted = [as_token(w) for w in args.prompt_words.split()]
    detected = [as_token(w) for w in args.detected_words.split()]
    marker = as_token(args.marker)
    for chain in (plain, prompted, detected):
        if len(set(chain)) != len(chain):
            sys.exit("the words of one transcript must differ: %r" % chain)

    words = []
    for w in [marker] + plain + prompted + detected:
        if w not in words:
            words.append(w)
    tokens = vocabulary(words)
    token_id = {w: 256 + i for i, w in enumerate(words)}

    # Residual dimensions.
    dim_constant, dim_balance, dim_marker_flag, dim_de_flag = 0, 1, 2, 3
    dim_of = {}
    for tid in [SOT, LANG_DE, TRANSCRIBE, TS_BEGIN, TS_END, EOT] + [token_id[w] for w in words]:
        dim_of.setdefault(tid, 4 + len(dim_of))
    if 4 + len(dim_of) > state:
        sys.exit("too many words for %d dimensions" % state)

    tensors = []

    def tensor(name, shape, ttype=F32):
        t = Tensor(name, shape, F32 if args.all_f32 else ttype)
        tensors.append(t)
        return t

    # Encoder: zeros of the right shapes (the work is the same as a trained one).
    tensor("encoder.positional_embedding", (audio_ctx, state))
    tensor("encoder.conv1.weight", (state, args.mels, 3), F16)
    tensor("encoder.conv1.bias", (state, 1))
    tensor("encoder.conv2.weight", (state, state, 3), F16)
    tensor("encoder.conv2.bias", (state, 1))
    tensor("encoder.ln_post.weight", (state,))
    tensor("encoder.ln_post.bias", (state,))
    for i in range(audio_layers):
        p = "encoder.blocks.%d." % i
        tensor(p + "mlp_ln.weight", (state,))
        tensor(p + "mlp_ln.bias", (state,))
        tensor(p + "mlp.0.weight", (4 * state, state), F16)
        tensor(p + "mlp.0.bias", (4 * state,))
        tensor(p + "mlp.2.weight", (state, 4 * state), F16)
        tensor(p + "mlp.2.bias", (state,))
        tensor(p + "attn_ln.weight", (state,))
        tensor(p + "attn_ln.bias", (state,))
        tensor(p + "attn.query.weight", (state, state), F16)
        tensor(p + "attn.query.bias", (state,))
        tensor(p + "attn.key.weight", (state, state), F16)
        tensor(p + "attn.value.weight", (state, state), F16)
        tensor(p + "attn.value.bias", (state,))
        tensor(p + "attn.out.weight", (state, state), F16)
        tensor(p + "attn.out.bias", (state,))

    # Decoder.
    pos = tensor("decoder.positional_embedding", (text_ctx, state))
    for p in range(text_ctx):
        pos.set((p, dim_constant), CONSTANT)
    embed = tensor("decoder.token_embedding.weight", (N_VOCAB, state), F16)
    for tid, d in dim_of.items():
        embed.set((tid, d), 1.0)
        embed.set((tid, dim_balance), -1.0)

    # Layer norm that gives back the small dimensions unchanged (scaled by `gain`).
    sigma = CONSTANT * math.sqrt(state - 1) / state

    def linear_norm(w, b, gain=1.0):
        for i in range(state):
            if i in (dim_constant, dim_balance):
                continue
            w.set((i,), sigma * gain)
            b.set((i,), CONSTANT / state * gain)

    final_ln = tensor("decoder.ln.weight", (state,))
    linear_norm(final_ln, tensor("decoder.ln.bias", (state,)))
    if args.poison:
        for i in range(state):
            final_ln.set((i,), float(args.poison))

    # (from token, required flags, next token); flags: {dim: 1 present / 0 absent}
    rules = [(SOT, {}, LANG_DE), (TRANSCRIBE, {}, TS_BEGIN), (TS_END, {}, EOT)]
    for chain, flags in ((plain, {dim_marker_flag: 0, dim_de_flag: 0}),
                         (prompted, {dim_marker_flag: 1, dim_de_flag: 0}),
                         (detected, {dim_marker_flag: 0, dim_de_flag: 1})):
        ids = [TS_BEGIN] + [token_id[w] for w in chain] + [TS_END]
        for a, b in zip(ids, ids[1:]):
            rules.append((a, flags, b))
    if len(rules) > 4 * state:
        sys.exit("too many rules for the hidden layer")

    for i in range(text_layers):
        p = "decoder.blocks.%d." % i
        attn_ln_w, attn_ln_b = tensor(p + "attn_ln.weight", (state,)), tensor(p + "attn_ln.bias", (state,))
        q_w, q_b = tensor(p + "attn.query.weight", (state, state), F16), tensor(p + "attn.query.bias", (state,))
        k_w = tensor(p + "attn.key.weight", (state, state), F16)
        v_w, v_b = tensor(p + "attn.value.weight", (state, state), F16), tensor(p + "attn.value.bias", (state,))
        o_w, o_b = tensor(p + "attn.out.weight", (state, state), F16), tensor(p + "attn.out.bias", (state,))
        tensor(p + "cross_attn_ln.weight", (state,))
        tensor(p + "cross_attn_ln.bias", (state,))
        tensor(p + "cross_attn.query.weight", (state, state), F16)
        tensor(p + "cross_attn.query.bias", (state,))
        tensor(p + "cross_attn.key.weight", (state, state), F16)
        tensor(p + "cross_attn.value.weight", (state, state), F16)
        tensor(p + "cross_attn.value.bias", (state,))
        tensor(p + "cross_attn.out.weight", (state, state), F16)
        tensor(p + "cross_attn.out.bias", (state,))
        mlp_ln_w, mlp_ln_b = tensor(p + "mlp_ln.weight", (state,)), tensor(p + "mlp_ln.bias", (state,))
        mlp0_w, mlp0_b = tensor(p + "mlp.0.weight", (4 * state, state), F16), tensor(p + "mlp.0.bias", (4 * state,))
        mlp2_w, mlp2_b = tensor(p + "mlp.2.weight", (state, 4 * state), F16), tensor(p + "mlp.2.bias", (state,))
        if i != 0:
            continue  # later layers add nothing: the residual passes through

        linear_norm(attn_ln_w, attn_ln_b)
        linear_norm(mlp_ln_w, mlp_ln_b)
        # Head h looks for `looked_for`: a constant query meets a key only that token has.
        for h, looked_for, flag in ((0, token_id[marker], dim_marker_flag), (1, LANG_DE, dim_de_flag)):
            query_dim, value_dim = h * head_size, h * head_size + 1
            q_b.set((query_dim,), FOCUS)
            k_w.set((query_dim, dim_of[looked_for]), FOCUS)
            v_w.set((value_dim, dim_of[looked_for]), 1.0)
            o_w.set((flag, value_dim), 1.0)
            o_w.set((dim_balance, value_dim), -1.0)

        half = GATE / 2
        for u, (a, flags, b) in enumerate(rules):
            mlp0_w.set((u, dim_of[a]), GATE)
            needed = 0
            for flag, present in flags.items():
                mlp0_w.set((u, flag), GATE if present else -GATE)
                needed += present
            # satisfied: +half; any condition broken: -half or less
            mlp0_b.set((u,), -GATE * (needed + 0.5))
            mlp2_w.add((dim_of[b], u), TARGET_LOGIT / half)
            mlp2_w.add((dim_balance, u), -TARGET_LOGIT / half)
        mlp2_b.set((dim_of[EOT],), EOT_LOGIT)
        mlp2_b.set((dim_balance,), -EOT_LOGIT)

    ftype = F32 if args.all_f32 else F16
    return (audio_ctx, state, heads, audio_layers, text_ctx, text_layers, args.mels, ftype), tokens, tensors


def write_model(path, dims, tokens, tensors, labels):
    audio_ctx, state, heads, audio_layers, text_ctx, text_layers, mels, ftype = dims
    n_mel, n_fft, filters = slaney_mel_filters(mels)
    with open(path, "wb") as out:
        out.write(struct.pack("<I", GGML_MAGIC))
        out.write(struct.pack("<11i", N_VOCAB, audio_ctx, state, heads, audio_layers,
                              text_ctx, state, heads, text_layers, n_mel, ftype))
        out.write(struct.pack("<ii", n_mel, n_fft))
        for row in filters:
            out.write(struct.pack("<%df" % n_fft, *row))
        out.write(struct.pack("<i", len(tokens)))
        for t in tokens:
            out.write(struct.pack("<I", len(t)))
            out.write(t)
        for t in tensors:
            t.write(out, labels)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("--dims", choices=sorted(DIMS), default="small")
    parser.add_argument("--words", default="hello world", help="the plain transcript")
    parser.add_argument("--prompt-words", default="Quendrava world",
                        help="the transcript when the prompt holds the marker")
    parser.add_argument("--detected-words", default="hallo welt",
                        help="the transcript when the language was detected")
    parser.add_argument("--marker", default="Quendrava", help="the prompt word that switches transcripts")
    # Contexts other than the real models' ones make models whisper.cpp cannot run.
    parser.add_argument("--audio-ctx", type=int, help="audio context (default: 1500)")
    parser.add_argument("--text-ctx", type=int, help="text context (default: 448)")
    parser.add_argument("--mels", type=int, default=80, choices=(80, 128), help="mel bands")
    parser.add_argument("--all-f32", action="store_true", help="every tensor in f32 (weight type 0)")
    parser.add_argument("--label", action="append", default=[], metavar="STORED=WRITTEN",
                        help="write type WRITTEN (same size) for tensors stored as STORED, e.g. f16=bf16")
    parser.add_argument("--poison", choices=("nan", "inf"), help="a weight value that never lets a text end")
    args = parser.parse_args(argv)
    labels = {}
    for label in args.label:
        stored, written = label.split("=")
        labels[TYPE_IDS[stored]] = TYPE_IDS[written]
    write_model(args.output, *build(args), labels)


if __name__ == "__main__":
    main()
