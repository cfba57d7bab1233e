/*
 * Paints a clip frame by frame and encodes it into an MP4 file. write() sets up the container,
 * encoder, stream and output file in that order, then paints each picture, converts it to YUV and
 * sends it to the encoder, while drain() writes whatever packets are ready. A null frame flushes
 * the encoder before the trailer ends the file. The FFmpeg objects sit in unique_ptrs, so an early
 * return releases them, but the partial file is left to the caller.
 */
#include "VideoEncoder.h"

#include "PicturePainter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

struct FormatCloser {
    void operator()(AVFormatContext *format) const {
        // avformat_free_context() does not close the output file, so that comes first; pb is still
        // null if write() failed before opening it.
        if (format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext *codec) const { avcodec_free_context(&codec); }
};
struct FrameCloser {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerCloser {
    void operator()(SwsContext *scaler) const { sws_freeContext(scaler); }
};

// With the default code 0 the reason stays empty, for steps that have no FFmpeg error code to
// report.
Result<void> failed(const char *step, int code = 0) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    if (code < 0)
        av_strerror(code, reason, sizeof reason);
    return Result<void>::failure(
        QStringLiteral("视频编码失败（%1 %2）").arg(QLatin1String(step), QLatin1String(reason)));
}

// H.264 plays everywhere; FFmpeg builds without libx264 still have MPEG-4 Part 2.
AVCodecContext *openEncoder(const VideoEncoder::Order &order, bool globalHeader) {
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    const bool h264 = codec != nullptr;
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return nullptr;
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->width = order.size.width();
    context->height = order.size.height();
    // One tick is one frame, so a frame's pts is simply its number: at 24 frames per second, frame
    // 48 is shown at 2 s.
    context->time_base = {1, order.framesPerSecond};
    context->framerate = {order.framesPerSecond, 1};
    // A key frame at least once a second keeps seeking quick.
    context->gop_size = order.framesPerSecond;
    // This format halves the colour planes both ways, which is why the order's width and height
    // must be even.
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // MP4 keeps the codec headers in the file's header; the encoder must be told before it is
    // opened.
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (h264) {
        // Both options are libx264's own, hence priv_data. It aims at constant quality, while the
        // fallback encoder gets a bit rate.
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
        av_opt_set(context->priv_data, "crf", "26", 0);
        // One thread: the machine is shared with the requests being answered.
        context->thread_count = 1;
    } else {
        context->bit_rate = 2'000'000;
    }
    // Freeing also sets the pointer to null, so a failed open returns null like the failures
    // above.
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

// The encoder holds frames back, so one frame sent may yield no packet or several. EAGAIN (it
// wants more input) and EOF (it is fully flushed) are the normal ends and count as success.
int drain(AVCodecContext *codec, AVFormatContext *format, AVStream *stream, AVPacket *packet) {
    int status = 0;
    while ((status = avcodec_receive_packet(codec, packet)) == 0) {
        // The muxer may choose a finer time base than the encoder's: with 1/12288, a pts of 24 at
        // 1/24 becomes 12288, still one second.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, ready for the next
        // receive.
        status = av_interleaved_write_frame(format, packet);
        if (status < 0)
            return status;
    }
    return status == AVERROR(EAGAIN) || status == AVERROR_EOF ? 0 : status;
}

} // namespace

Result<void> VideoEncoder::write(const QString &path, const Order &order,
                                 const std::stop_token &stop) {
    const QByteArray file = path.toUtf8();
    AVFormatContext *rawFormat = nullptr;
    if (avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", file.constData()) < 0)
        return failed("format");
    const std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    const std::unique_ptr<AVCodecContext, CodecCloser> codec(
        openEncoder(order, format->oformat->flags & AVFMT_GLOBALHEADER));
    if (!codec)
        return failed("encoder");
    AVStream *stream = avformat_new_stream(format.get(), nullptr);
    // Copied after the encoder is opened, so that the headers it generated come along.
    if (!stream || avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0)
        return failed("stream");
    // Only a hint: writing the header may change it, which is why drain() rescales.
    stream->time_base = codec->time_base;
    if (int status = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE); status < 0)
        return failed("open", status);
    AVDictionary *options = nullptr;
    // The index goes first, so that players can start before the whole file is in.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int headerStatus = avformat_write_header(format.get(), &options);
    // The muxer leaves options it did not use in the dictionary, so it is freed whether or not the
    // header was written.
    av_dict_free(&options);
    if (headerStatus < 0)
        return failed("header", headerStatus);

    const std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    const std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    const int width = order.size.width();
    const int height = order.size.height();
    // Source and target sizes are equal; the scaler only converts colours.
    const std::unique_ptr<SwsContext, ScalerCloser> scaler(
        sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                       SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!frame || !packet || !scaler)
        return failed("memory");
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (int status = av_frame_get_buffer(frame.get(), 0); status < 0)
        return failed("frame", status);

    const int frames = order.seconds * order.framesPerSecond;
    // 5 s at 24 frames per second makes 120 frames, and the position given to the painter runs
    // from 0 to 119/120, never reaching 1.
    for (int index = 0; index < frames; ++index) {
        // Checked before each frame, so a stop waits for about one frame's work at most.
        if (stop.stop_requested())
            return Result<void>::failure(QStringLiteral("服务正在停止"));
        // On a little-endian machine RGB32 lies in memory as B, G, R, A, the layout the scaler was
        // set up for.
        const QImage picture =
            PicturePainter::generate(order.prompt, order.size, 0, double(index) / frames)
                .convertToFormat(QImage::Format_RGB32);
        // The encoder may still refer to the last frame's buffer; this gives the frame a fresh one
        // instead of painting over it.
        if (int status = av_frame_make_writable(frame.get()); status < 0)
            return failed("frame", status);
        const uint8_t *source[] = {picture.constBits()};
        const int stride[] = {int(picture.bytesPerLine())};
        sws_scale(scaler.get(), source, stride, 0, height, frame->data, frame->linesize);
        frame->pts = index;
        if (int status = avcodec_send_frame(codec.get(), frame.get()); status < 0)
            return failed("encode", status);
        if (int status = drain(codec.get(), format.get(), stream, packet.get()); status < 0)
            return failed("write", status);
    }
    // A null frame starts the flush; without it the frames still held in the encoder would be
    // missing from the end.
    if (int status = avcodec_send_frame(codec.get(), nullptr); status < 0)
        return failed("flush", status);
    if (int status = drain(codec.get(), format.get(), stream, packet.get()); status < 0)
        return failed("write", status);
    if (int status = av_write_trailer(format.get()); status < 0)
        return failed("trailer", status);
    return Result<void>::success();
}
