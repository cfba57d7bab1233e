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
constexpr int MaxPackets = 600;

// FFmpeg's libraries are loaded when the first poster is made, not when the program starts: they
// and the codec libraries behind them are large, and most runs make no poster.
#define YUNQUE_VIDEO_FUNCTIONS(X)                                                                  \
    X(avformat, avformat_alloc_context)                                                            \
    X(avformat, avformat_open_input)                                                               \
    X(avformat, avformat_find_stream_info)                                                         \
    X(avformat, av_find_best_stream)                                                               \
    X(avformat, av_read_frame)                                                                     \
    X(avformat, avformat_close_input)                                                              \
    X(avcodec, avcodec_alloc_context3)                                                             \
    X(avcodec, avcodec_parameters_to_context)                                                      \
    X(avcodec, avcodec_open2)                                                                      \
    X(avcodec, avcodec_free_context)                                                               \
    X(avcodec, avcodec_send_packet)                                                                \
    X(avcodec, avcodec_receive_frame)                                                              \
    X(avcodec, av_packet_alloc)                                                                    \
    X(avcodec, av_packet_free)                                                                     \
    X(avcodec, av_packet_unref)                                                                    \
    X(avutil, av_frame_alloc)                                                                      \
    X(avutil, av_frame_free)                                                                       \
    X(avutil, av_log_set_level)                                                                    \
    X(swscale, sws_isSupportedInput)                                                               \
    X(swscale, sws_getContext)                                                                     \
    X(swscale, sws_scale)                                                                          \
    X(swscale, sws_freeContext)

struct Functions {
#define YUNQUE_VIDEO_POINTER(library, name) decltype (&::name)(name) = nullptr;
    YUNQUE_VIDEO_FUNCTIONS(YUNQUE_VIDEO_POINTER)
#undef YUNQUE_VIDEO_POINTER
    bool loaded = false;
};

// The libraries of the major versions the program was built against, or nothing.
const Functions &ffmpeg() {
    static const Functions functions = [] {
        Functions f;
        QLibrary avformat(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
        QLibrary avcodec(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR);
        QLibrary avutil(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
        QLibrary swscale(QStringLiteral("swscale"), LIBSWSCALE_VERSION_MAJOR);
        bool all = true;
#define YUNQUE_VIDEO_RESOLVE(library, name)                                                        \
    f.name = reinterpret_cast<decltype(&::name)>((library).resolve(#name));                        \
    all = all && f.name;
        YUNQUE_VIDEO_FUNCTIONS(YUNQUE_VIDEO_RESOLVE)
#undef YUNQUE_VIDEO_RESOLVE
        f.loaded = all;
        // Broken files are expected here; the decoder's complaints are not for the terminal.
        if (f.loaded)
            f.av_log_set_level(AV_LOG_QUIET);
        return f;
    }();
    return functions;
}
constexpr int MaxVideoSide = 8192;

struct Deadline {
    QElapsedTimer timer;
    int timeoutMs = 0;
    bool passed() const { return timer.elapsed() > timeoutMs; }
};

// Asked by the demuxer while it reads: a file that keeps it busy is given up.
int interrupted(void *opaque) {
    return static_cast<const Deadline *>(opaque)->passed() ? 1 : 0;
}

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
struct ScalerFreer {
    void operator()(SwsContext *scaler) const { ffmpeg().sws_freeContext(scaler); }
};

QImage toImage(const AVFrame *frame, int side) {
    const int width = frame->width;
    const int height = frame->height;
    const auto format = AVPixelFormat(frame->format);
    if (width <= 0 || height <= 0 || width > MaxVideoSide || height > MaxVideoSide ||
        format == AV_PIX_FMT_NONE || !ffmpeg().sws_isSupportedInput(format))
        return {};
    const QSize target =
        width <= side && height <= side
            ? QSize(width, height)
            : QSize(width, height).scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1});
    std::unique_ptr<SwsContext, ScalerFreer> scaler(
        ffmpeg().sws_getContext(width, height, format, target.width(), target.height(),
                                AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(target, QImage::Format_RGB32);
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
    Deadline deadline;
    deadline.timeoutMs = timeoutMs;
    deadline.timer.start();

    AVFormatContext *opened = ffmpeg().avformat_alloc_context();
    if (!opened)
        return {};
    opened->interrupt_callback = {interrupted, &deadline};
    const QByteArray file = QFile::encodeName(path);
    // On failure the context is freed by the call.
    if (ffmpeg().avformat_open_input(&opened, file.constData(), nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (ffmpeg().avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    const AVCodec *codec = nullptr;
    const int stream =
        ffmpeg().av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return {};
    const AVCodecParameters *parameters = format->streams[stream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > MaxVideoSide ||
        parameters->height > MaxVideoSide)
        return {};
    std::unique_ptr<AVCodecContext, DecoderFreer> decoder(ffmpeg().avcodec_alloc_context3(codec));
    if (!decoder || ffmpeg().avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return {};
    decoder->thread_count = 1;
    if (ffmpeg().avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVPacket, PacketFreer> packet(ffmpeg().av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(ffmpeg().av_frame_alloc());
    if (!packet || !frame)
        return {};

    int packets = 0;
    for (;;) {
        const int received = ffmpeg().avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0)
            return toImage(frame.get(), side);
        if (received != AVERROR(EAGAIN) || ++packets > MaxPackets || deadline.passed())
            return {};
        if (ffmpeg().av_read_frame(format.get(), packet.get()) < 0) {
            // The end: what the decoder still holds comes out, then it reports the end.
            if (ffmpeg().avcodec_send_packet(decoder.get(), nullptr) < 0)
                return {};
            continue;
        }
        const bool ours = packet->stream_index == stream;
        const int sent = ours ? ffmpeg().avcodec_send_packet(decoder.get(), packet.get()) : 0;
        ffmpeg().av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return {};
    }
}

#else

bool available() {
    return false;
}

QImage firstFrame(const QString &, int, int) {
    return {};
}

#endif

} // namespace VideoFrames
