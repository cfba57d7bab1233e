/*
 * Decodes the first picture of a video through FFmpeg functions that are looked up at run time,
 * and scales it into a QImage. firstFrame() opens the file, picks a video stream, feeds its
 * packets to a decoder until a frame comes out, and passes that frame to toImage(). The function
 * table is filled once and shared by all calls, and it may be used only after available() has
 * returned true. Size, packet and time limits bound the work, and each failure ends in a null
 * image. Without YUNQUE_VIDEO_FRAMES the same two functions exist but report that nothing can be
 * decoded.
 */
#include "VideoFrames.h"

#ifdef YUNQUE_VIDEO_FRAMES
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#endif

namespace VideoFrames {

#ifdef YUNQUE_VIDEO_FRAMES

namespace {
// Counts packets of all streams, so sound packets interleaved before the first picture use up the
// allowance too.
constexpr int MaxPackets = 600;

// FFmpeg's libraries are loaded when the first poster is made, not when the program starts: they
// and the codec libraries behind them are large, and most runs make no poster.
struct Functions {
    // Each pointer takes its type from the FFmpeg header through decltype, which names the
    // function without linking to it. A function used below needs both a member here and a
    // resolve() line in ffmpeg().
    decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype(&::av_read_frame) av_read_frame = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_log_set_level) av_log_set_level = nullptr;
    decltype(&::sws_isSupportedInput) sws_isSupportedInput = nullptr;
    decltype(&::sws_getContext) sws_getContext = nullptr;
    decltype(&::sws_scale) sws_scale = nullptr;
    decltype(&::sws_freeContext) sws_freeContext = nullptr;
    // True only when all the pointers above are set; otherwise some may be null and none may be
    // called.
    bool loaded = false;
};

// The cast trusts that the name and the type of `out` belong together, so both must name the same
// function.
template <typename Function> bool resolve(QLibrary &library, const char *name, Function &out) {
    out = reinterpret_cast<Function>(library.resolve(name));
    return out != nullptr;
}

// The libraries of the major versions the program was built against, or nothing.
const Functions &ffmpeg() {
    // A function-local static is initialised once even when several threads arrive together. A
    // failed load is remembered as well and is not tried again during the run.
    static const Functions functions = [] {
        // The QLibrary objects end with this lambda, but their destructors do not unload the
        // libraries, so the pointers stay usable.
        Functions f;
        QLibrary avformat(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
        QLibrary avcodec(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR);
        QLibrary avutil(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
        QLibrary swscale(QStringLiteral("swscale"), LIBSWSCALE_VERSION_MAJOR);
        // The chain stops at the first missing symbol and leaves the later pointers null.
        const bool all =
            resolve(avformat, "avformat_alloc_context", f.avformat_alloc_context) &&
            resolve(avformat, "avformat_open_input", f.avformat_open_input) &&
            resolve(avformat, "avformat_find_stream_info", f.avformat_find_stream_info) &&
            resolve(avformat, "av_find_best_stream", f.av_find_best_stream) &&
            resolve(avformat, "av_read_frame", f.av_read_frame) &&
            resolve(avformat, "avformat_close_input", f.avformat_close_input) &&
            resolve(avcodec, "avcodec_alloc_context3", f.avcodec_alloc_context3) &&
            resolve(avcodec, "avcodec_parameters_to_context", f.avcodec_parameters_to_context) &&
            resolve(avcodec, "avcodec_open2", f.avcodec_open2) &&
            resolve(avcodec, "avcodec_free_context", f.avcodec_free_context) &&
            resolve(avcodec, "avcodec_send_packet", f.avcodec_send_packet) &&
            resolve(avcodec, "avcodec_receive_frame", f.avcodec_receive_frame) &&
            resolve(avcodec, "av_packet_alloc", f.av_packet_alloc) &&
            resolve(avcodec, "av_packet_free", f.av_packet_free) &&
            resolve(avcodec, "av_packet_unref", f.av_packet_unref) &&
            resolve(avutil, "av_frame_alloc", f.av_frame_alloc) &&
            resolve(avutil, "av_frame_free", f.av_frame_free) &&
            resolve(avutil, "av_log_set_level", f.av_log_set_level) &&
            resolve(swscale, "sws_isSupportedInput", f.sws_isSupportedInput) &&
            resolve(swscale, "sws_getContext", f.sws_getContext) &&
            resolve(swscale, "sws_scale", f.sws_scale) &&
            resolve(swscale, "sws_freeContext", f.sws_freeContext);
        f.loaded = all;
        // Broken files are expected here; the decoder's complaints are not for the terminal.
        if (f.loaded)
            f.av_log_set_level(AV_LOG_QUIET);
        return f;
    }();
    return functions;
}
// Limits width and height in pixels, checked against the stream's declared size and again on the
// decoded frame, which may differ.
constexpr int MaxVideoSide = 8192;

// The time limit for one firstFrame() call. The demuxer holds a plain pointer to it, so it must
// outlive the format context.
struct Deadline {
    QElapsedTimer timer;
    int timeoutMs = 0;
    bool passed() const { return timer.elapsed() > timeoutMs; }
};

// Asked by the demuxer while it reads: a file that keeps it busy is given up.
int interrupted(void *opaque) {
    return static_cast<const Deadline *>(opaque)->passed() ? 1 : 0;
}

// FFmpeg's free functions take the address of a pointer and set it to null. Here that is the
// deleter's own parameter, so the unique_ptr is not disturbed.
struct FormatCloser {
    void operator()(AVFormatContext *format) const { ffmpeg().avformat_close_input(&format); }
};
struct DecoderFreer {
    void operator()(AVCodecContext *decoder) const { ffmpeg().avcodec_free_context(&decoder); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { ffmpeg().av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { ffmpeg().av_frame_free(&frame); }
};
// Unlike the others, sws_freeContext takes the pointer itself.
struct ScalerFreer {
    void operator()(SwsContext *scaler) const { ffmpeg().sws_freeContext(scaler); }
};

// Converts a decoded frame to RGB and shrinks it to fit a square of `side` pixels; smaller frames
// keep their size. The result owns its pixels, so the frame may be freed afterwards.
QImage toImage(const AVFrame *frame, int side) {
    const int width = frame->width;
    const int height = frame->height;
    const auto format = AVPixelFormat(frame->format);
    if (width <= 0 || height <= 0 || width > MaxVideoSide || height > MaxVideoSide ||
        format == AV_PIX_FMT_NONE || !ffmpeg().sws_isSupportedInput(format))
        return {};
    // With side 320, a 1920x1080 frame becomes 320x180. A 4000x10 frame would come out as 320x0,
    // which expandedTo raises to 320x1 so that the scaler gets a valid size.
    const QSize target =
        width <= side && height <= side
            ? QSize(width, height)
            : QSize(width, height).scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1});
    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        ffmpeg().sws_getContext(width, height, format, target.width(), target.height(),
                                AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    // Format_RGB32 and AV_PIX_FMT_RGB32 both mean 32-bit pixels in the machine's byte order, so
    // the scaler can write straight into the image.
    QImage image(target, QImage::Format_RGB32);
    // RGB is packed into one plane, so only the first pointer and stride are used. The stride
    // comes from the image because that is where its rows really begin.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (ffmpeg().sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes,
                           strides) <= 0)
        return {};
    return image;
}
} // namespace

bool available() {
    return ffmpeg().loaded;
}

QImage firstFrame(const QString &path, int side, int timeoutMs) {
    if (!available())
        return {};
    // Declared before the FFmpeg objects so that it is destroyed after them; the interrupt
    // callback may still use it while the file is being closed. The clock starts after
    // available(), so loading the libraries does not count.
    Deadline deadline;
    deadline.timeoutMs = timeoutMs;
    deadline.timer.start();

    AVFormatContext *opened = ffmpeg().avformat_alloc_context();
    if (!opened)
        return {};
    // Must be set before the file is opened, since opening and probing can already block.
    opened->interrupt_callback = {interrupted, &deadline};
    const QByteArray file = QFile::encodeName(path);
    // On failure the context is freed by the call.
    if (ffmpeg().avformat_open_input(&opened, file.constData(), nullptr, nullptr) < 0)
        return {};
    // Ownership is taken only now: a failed open has already freed the context, and a second free
    // would follow if the pointer were held earlier.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (ffmpeg().avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    const AVCodec *codec = nullptr;
    const int stream =
        ffmpeg().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return {};
    // Checked before the decoder is opened, so an oversized video is turned away before buffers
    // are allocated for it.
    const AVCodecParameters *parameters = format->streams[stream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > MaxVideoSide ||
        parameters->height > MaxVideoSide)
        return {};
    std::unique_ptr<AVCodecContext, DecoderFreer> decoder(ffmpeg().avcodec_alloc_context3(codec));
    if (!decoder || ffmpeg().avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return {};
    // Frame threading would hold back the first picture until more packets had been fed in.
    decoder->thread_count = 1;
    if (ffmpeg().avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVPacket, PacketFreer> packet(ffmpeg().av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(ffmpeg().av_frame_alloc());
    if (!packet || !frame)
        return {};

    int packets = 0;
    // Each round asks for a frame first and reads a packet only when the decoder answers EAGAIN,
    // meaning it needs more input. Several packets may be needed before the first frame appears.
    for (;;) {
        const int received = ffmpeg().avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            return toImage(frame.get(), side);
        // Any other answer, the end of the stream included, means no picture will come. The 601st
        // request for more input also gives up.
        if (received != AVERROR(EAGAIN) || ++packets > MaxPackets || deadline.passed())
            return {};
        if (ffmpeg().av_read_frame(format.get(), packet.get()) < 0) {
            // The end: what the decoder still holds comes out, then it reports the end.
            if (ffmpeg().avcodec_send_packet(decoder.get(), nullptr) < 0)
                return {};
            continue;
        }
        // Packets of other streams are dropped, with 0 standing for success. The index is read
        // before the unref below, which resets the packet.
        const bool ours = packet->stream_index == stream;
        const int sent = ours ? ffmpeg().avcodec_send_packet(decoder.get(), packet.get()) : 0;
        // The decoder keeps its own reference to what it was sent, so the packet is released here
        // on all paths before the next read reuses it.
        ffmpeg().av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return {};
    }
}

#else

// Lets callers use the same interface in builds without FFmpeg.
bool available() {
    return false;
}

QImage firstFrame(const QString &, int, int) {
    return {};
}

#endif

} // namespace VideoFrames
