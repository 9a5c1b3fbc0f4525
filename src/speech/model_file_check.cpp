#include "speech/model_file_check.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <ggml.h>
#include <sys/stat.h>
#include <unistd.h>
#include <whisper.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Every real whisper model, fine-tuned and distilled ones too, has these
// contexts: 30 s of audio frames and 448 text positions. whisper.cpp sizes
// buffers from them without checks, so any other value crashes it, overflows
// or asks for gigabytes.
constexpr std::int32_t AUDIO_CONTEXT = 1500;
constexpr std::int32_t TEXT_CONTEXT = 448;
// The largest real whisper models stay well inside these; they keep every size
// computed below far from overflow.
constexpr std::int32_t MAX_STATE = 16384;
constexpr std::int32_t MAX_LAYERS = 256;
constexpr std::int32_t MEL_FFT_BINS = 201;  // 400-point FFT of 16 kHz audio
// Special token ids are fixed from 50256 on: English-only models have 51864
// tokens, multilingual ones one more per language beyond the first 99.
constexpr std::int32_t ENGLISH_VOCAB = 51864;
constexpr std::int32_t MULTILINGUAL_BASE = 51766;

struct Header {
    std::int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer;
    std::int32_t n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype;
};

struct ExpectedTensor {
    std::array<std::int64_t, 3> ne;  // fastest first; missing dimensions are 1
    ggml_type type;
};

using Fault = std::unexpected<std::string>;

// Reads the file front to back through a large buffer: the vocabulary alone
// is some 50,000 tiny fields, and one system call per field made the walk
// cost more than whisper.cpp's own load.
class Reader {
public:
    Reader(int fd, std::uint64_t size) : fd_(fd), size_(size), buffer_(BUFFER_BYTES) {}
    std::uint64_t left() const { return size_ - offset_; }

    bool read(void* out, std::uint64_t n) {
        if (n > left()) return false;
        auto* to = static_cast<char*>(out);
        while (n > 0) {
            if (offset_ >= buffer_end_ && !refill()) return false;
            const std::uint64_t take = std::min(n, buffer_end_ - offset_);
            std::memcpy(to, buffer_.data() + (offset_ - buffer_start_), take);
            to += take;
            offset_ += take;
            n -= take;
        }
        return true;
    }
    // Tensor data is passed over without being read; a jump past the buffer
    // makes the next read fetch from the new place.
    bool skip(std::uint64_t n) {
        if (n > left()) return false;
        offset_ += n;
        return true;
    }
    template <typename T>
    bool value(T& out) { return read(&out, sizeof out); }

private:
    // A few system calls for the vocabulary, little wasted after each jump.
    static constexpr std::size_t BUFFER_BYTES = 64 * 1024;

    bool refill() {
        const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(offset_));
        if (got <= 0) return false;
        buffer_start_ = offset_;
        buffer_end_ = offset_ + static_cast<std::uint64_t>(got);
        return true;
    }

    int fd_;
    std::uint64_t size_;
    std::vector<char> buffer_;
    std::uint64_t buffer_start_ = 0, buffer_end_ = 0;  // file offsets of the buffered bytes
    std::uint64_t offset_ = 0;
};

bool is_known_ftype(std::int32_t ftype) {
    // Every weight type whisper.cpp maps; anything else stops it with an assertion.
    static const std::set<std::int32_t> known = {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    return known.contains(ftype);
}

bool is_usable_type(std::int32_t type) {
    if (type < 0 || type >= GGML_TYPE_COUNT) return false;
    const auto t = static_cast<ggml_type>(type);
    return ggml_blck_size(t) > 0 && ggml_type_size(t) > 0;  // removed types have neither
}

// whisper.cpp's two convolutions go through ggml's im2col, which on the CPU
// takes f16 kernels only, and its loader makes f32 kernels for an all-f32
// model: such a model loads and stops in an assertion at its first
// recognition. (Every other weight type it maps has a CPU matrix product.)
std::expected<void, std::string> check_weights_run(std::int32_t ftype) {
    if (ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(ftype)) == GGML_TYPE_F32)
        return Fault("all-f32 weights: whisper.cpp's convolutions need f16 kernels");
    return {};
}

std::expected<void, std::string> check_header(const Header& h) {
    const std::int32_t max_vocab = MULTILINGUAL_BASE + whisper_lang_max_id() + 1;
    if (h.n_vocab < ENGLISH_VOCAB || h.n_vocab > max_vocab)
        return Fault(fmt::format("vocabulary size {} outside {}..{}", h.n_vocab, ENGLISH_VOCAB, max_vocab));
    if (h.n_audio_ctx != AUDIO_CONTEXT)
        return Fault(fmt::format("audio context {}, not {}", h.n_audio_ctx, AUDIO_CONTEXT));
    if (h.n_text_ctx != TEXT_CONTEXT) return Fault(fmt::format("text context {}, not {}", h.n_text_ctx, TEXT_CONTEXT));
    struct Bound { const char* name; std::int32_t value, max; };
    for (const Bound& b : {Bound{"audio state", h.n_audio_state, MAX_STATE},
                           Bound{"audio heads", h.n_audio_head, MAX_STATE},
                           Bound{"audio layers", h.n_audio_layer, MAX_LAYERS},
                           Bound{"text state", h.n_text_state, MAX_STATE},
                           Bound{"text heads", h.n_text_head, MAX_STATE},
                           Bound{"text layers", h.n_text_layer, MAX_LAYERS}}) {
        if (b.value < 1 || b.value > b.max) return Fault(fmt::format("{} {} outside 1..{}", b.name, b.value, b.max));
    }
    if (h.n_audio_state != h.n_text_state)
        return Fault(fmt::format("audio state {} differs from text state {}", h.n_audio_state, h.n_text_state));
    if (h.n_audio_state % h.n_audio_head != 0 || h.n_text_state % h.n_text_head != 0)
        return Fault("the heads do not divide the state");
    if (h.n_mels != 80 && h.n_mels != 128) return Fault(fmt::format("{} mel bands, not 80 or 128", h.n_mels));
    if (h.ftype < 0 || !is_known_ftype(h.ftype % GGML_QNT_VERSION_FACTOR))
        return Fault(fmt::format("unknown weight type {}", h.ftype));
    return check_weights_run(h.ftype % GGML_QNT_VERSION_FACTOR);
}

std::map<std::string, ExpectedTensor> expected_tensors(const Header& h) {
    const auto wtype = ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(h.ftype % GGML_QNT_VERSION_FACTOR));
    // The only kernel type left once all-f32 models are refused.
    const ggml_type conv = GGML_TYPE_F16;
    const std::int64_t a = h.n_audio_state, t = h.n_text_state;
    std::map<std::string, ExpectedTensor> out;
    auto add = [&](std::string name, std::array<std::int64_t, 3> ne, ggml_type type) {
        out.emplace(std::move(name), ExpectedTensor{ne, type});
    };
    add("encoder.positional_embedding", {a, h.n_audio_ctx, 1}, GGML_TYPE_F32);
    add("encoder.conv1.weight", {3, h.n_mels, a}, conv);
    add("encoder.conv1.bias", {1, a, 1}, GGML_TYPE_F32);
    add("encoder.conv2.weight", {3, a, a}, conv);
    add("encoder.conv2.bias", {1, a, 1}, GGML_TYPE_F32);
    add("encoder.ln_post.weight", {a, 1, 1}, GGML_TYPE_F32);
    add("encoder.ln_post.bias", {a, 1, 1}, GGML_TYPE_F32);
    add("decoder.positional_embedding", {t, h.n_text_ctx, 1}, GGML_TYPE_F32);
    add("decoder.token_embedding.weight", {t, h.n_vocab, 1}, wtype);
    add("decoder.ln.weight", {t, 1, 1}, GGML_TYPE_F32);
    add("decoder.ln.bias", {t, 1, 1}, GGML_TYPE_F32);

    // One block's attention, layer norms and MLP; `n` is the state size.
    auto block = [&](const std::string& p, std::int64_t n, bool with_cross) {
        auto attention = [&](const std::string& q) {
            add(q + "query.weight", {n, n, 1}, wtype);
            add(q + "query.bias", {n, 1, 1}, GGML_TYPE_F32);
            add(q + "key.weight", {n, n, 1}, wtype);
            add(q + "value.weight", {n, n, 1}, wtype);
            add(q + "value.bias", {n, 1, 1}, GGML_TYPE_F32);
            add(q + "out.weight", {n, n, 1}, wtype);
            add(q + "out.bias", {n, 1, 1}, GGML_TYPE_F32);
        };
        add(p + "mlp_ln.weight", {n, 1, 1}, GGML_TYPE_F32);
        add(p + "mlp_ln.bias", {n, 1, 1}, GGML_TYPE_F32);
        add(p + "mlp.0.weight", {n, 4 * n, 1}, wtype);
        add(p + "mlp.0.bias", {4 * n, 1, 1}, GGML_TYPE_F32);
        add(p + "mlp.2.weight", {4 * n, n, 1}, wtype);
        add(p + "mlp.2.bias", {n, 1, 1}, GGML_TYPE_F32);
        add(p + "attn_ln.weight", {n, 1, 1}, GGML_TYPE_F32);
        add(p + "attn_ln.bias", {n, 1, 1}, GGML_TYPE_F32);
        attention(p + "attn.");
        if (with_cross) {
            add(p + "cross_attn_ln.weight", {n, 1, 1}, GGML_TYPE_F32);
            add(p + "cross_attn_ln.bias", {n, 1, 1}, GGML_TYPE_F32);
            attention(p + "cross_attn.");
        }
    };
    for (int i = 0; i < h.n_audio_layer; ++i) block(fmt::format("encoder.blocks.{}.", i), a, false);
    for (int i = 0; i < h.n_text_layer; ++i) block(fmt::format("decoder.blocks.{}.", i), t, true);
    return out;
}

std::expected<void, std::string> check_vocabulary(Reader& r, const Header& h) {
    std::int32_t count = 0;
    if (!r.value(count)) return Fault("the file ends before the vocabulary");
    if (count < 0 || count > h.n_vocab)
        return Fault(fmt::format("vocabulary of {} tokens for a model of {}", count, h.n_vocab));
    bool has_space = false;
    std::string token;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!r.value(length)) return Fault(fmt::format("the file ends inside token {}", i));
        if (length > r.left())
            return Fault(fmt::format("token {} claims {} bytes, {} left", i, length, r.left()));
        if (length == 1) {
            char c = 0;
            if (!r.read(&c, 1)) return Fault(fmt::format("the file ends inside token {}", i));
            has_space = has_space || c == ' ';
        } else if (!r.skip(length)) {
            return Fault(fmt::format("the file ends inside token {}", i));
        }
    }
    // Recognition looks the single-space token up and throws without it.
    if (!has_space) return Fault("the vocabulary has no single-space token");
    return {};
}

std::expected<void, std::string> check_tensors(Reader& r, const Header& h) {
    auto expected = expected_tensors(h);
    const std::size_t total = expected.size();
    std::size_t seen = 0;
    while (r.left() > 0) {
        std::int32_t n_dims = 0, name_length = 0, type = 0;
        if (!r.value(n_dims) || !r.value(name_length) || !r.value(type))
            return Fault(fmt::format("the file ends inside the header of tensor {}", seen + 1));
        if (n_dims < 1 || n_dims > 4) return Fault(fmt::format("tensor {} has {} dimensions", seen + 1, n_dims));
        std::array<std::int32_t, 4> ne{1, 1, 1, 1};
        for (int i = 0; i < n_dims; ++i) {
            if (!r.value(ne[i])) return Fault(fmt::format("the file ends inside the header of tensor {}", seen + 1));
        }
        if (name_length < 1 || static_cast<std::uint64_t>(name_length) > std::min<std::uint64_t>(r.left(), 256))
            return Fault(fmt::format("tensor {} has a name of {} bytes", seen + 1, name_length));
        std::string name(static_cast<std::size_t>(name_length), '\0');
        if (!r.read(name.data(), name.size()))
            return Fault(fmt::format("the file ends inside the name of tensor {}", seen + 1));

        const auto it = expected.find(name);
        if (it == expected.end()) return Fault(fmt::format("unexpected or repeated tensor '{}'", name));
        const ExpectedTensor want = it->second;
        expected.erase(it);
        if (ne[0] != want.ne[0] || ne[1] != want.ne[1] || ne[2] != want.ne[2] || ne[3] != 1)
            return Fault(fmt::format("tensor '{}' has shape [{}, {}, {}, {}], expected [{}, {}, {}]", name, ne[0],
                                     ne[1], ne[2], ne[3], want.ne[0], want.ne[1], want.ne[2]));
        if (!is_usable_type(type)) return Fault(fmt::format("tensor '{}' has unknown type {}", name, type));
        const auto file_type = static_cast<ggml_type>(type);
        const std::int64_t block = ggml_blck_size(file_type);
        if (ne[0] % block != 0)
            return Fault(fmt::format("tensor '{}' rows of {} do not fill blocks of {}", name, ne[0], block));
        // whisper.cpp reads the bytes into a tensor of its own type whatever
        // the file says: bf16 read as f16 or i32 read as f32 is garbage.
        if (file_type != want.type)
            return Fault(fmt::format("tensor '{}' is stored as {} where whisper.cpp reads {}", name,
                                     ggml_type_name(file_type), ggml_type_name(want.type)));
        const std::uint64_t elements = std::uint64_t(ne[0]) * std::uint64_t(ne[1]) * std::uint64_t(ne[2]);
        const std::uint64_t bytes = elements / std::uint64_t(block) * ggml_type_size(file_type);
        if (bytes > r.left())
            return Fault(fmt::format("tensor '{}' needs {} bytes, {} left", name, bytes, r.left()));
        r.skip(bytes);
        ++seen;
    }
    if (!expected.empty())
        return Fault(fmt::format("{} of {} tensors missing, the first '{}'", expected.size(), total,
                                 expected.begin()->first));
    return {};
}

std::expected<void, std::string> check_structure(Reader& r) {
    std::uint32_t magic = 0;
    if (!r.value(magic)) return Fault("the file is too short for a model");
    if (magic != GGML_FILE_MAGIC) return Fault(fmt::format("bad magic 0x{:08x}", magic));
    Header h{};
    if (!r.value(h)) return Fault("the file ends inside the model header");
    if (auto ok = check_header(h); !ok) return ok;

    std::int32_t n_mel = 0, n_fft = 0;
    if (!r.value(n_mel) || !r.value(n_fft)) return Fault("the file ends before the mel filters");
    if (n_mel != h.n_mels || n_fft != MEL_FFT_BINS)
        return Fault(fmt::format("mel filters of {} x {} for a model of {} x {}", n_mel, n_fft, h.n_mels, MEL_FFT_BINS));
    if (!r.skip(std::uint64_t(n_mel) * std::uint64_t(n_fft) * sizeof(float)))
        return Fault("the file ends inside the mel filters");

    if (auto ok = check_vocabulary(r, h); !ok) return ok;
    return check_tensors(r, h);
}

}  // namespace

std::expected<void, std::string> check_model_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fault(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fault(fmt::format("cannot read {}: not a regular file", path.string()));
    }
    Reader r(fd, static_cast<std::uint64_t>(info.st_size));
    auto checked = check_structure(r);
    ::close(fd);
    return checked;
}
