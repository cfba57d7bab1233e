#include "PictureLevelSource.h"

#include "BlobPreviews.h"
#include "CanvasStore.h"
#include "MediaStore.h"
#include "PictureLevels.h"

#include <algorithm>
#include <cmath>

namespace {
// Decoding sizes step by these, so small zoom changes reuse the decoded picture.
constexpr int SmallStep = 64;
constexpr int LargeStep = 256;
} // namespace

PictureLevelSource::PictureLevelSource(QObject *parent)
    : QObject(parent) {
    setLevels(storeLevels());
}

PictureLevels *PictureLevelSource::storeLevels() {
    CanvasStore *store = CanvasStore::instance();
    return store && store->mediaStore() ? &store->mediaStore()->levels() : nullptr;
}

void PictureLevelSource::setLevels(PictureLevels *levels) {
    disconnect(m_levelsChanged);
    m_levels = levels;
    if (m_levels)
        m_levelsChanged =
            connect(m_levels, &PictureLevels::changed, this, &PictureLevelSource::choose);
    choose();
}

void PictureLevelSource::setAddress(const QString &address) {
    if (address == m_address)
        return;
    m_address = address;
    emit addressChanged();
    choose();
}

void PictureLevelSource::setPixels(double pixels) {
    if (!std::isfinite(pixels))
        pixels = 0;
    if (pixels == m_pixels)
        return;
    m_pixels = pixels;
    emit pixelsChanged();
    choose();
}

void PictureLevelSource::setPoster(bool poster) {
    if (poster == m_poster)
        return;
    m_poster = poster;
    emit posterChanged();
    choose();
}

bool PictureLevelSource::smallDecode() const {
    // Copies and posters are at most the medium size and decode at their own size (0).
    return m_decodeWidth <= BlobPreviews::MediumSide;
}

void PictureLevelSource::failed() {
    if (m_source.isEmpty() || m_source == m_address || m_failed.contains(m_source))
        return;
    m_failed.append(m_source);
    if (m_levels)
        m_levels->rebuild(m_source);
    choose();
}

void PictureLevelSource::choose() {
    QString source;
    int decodeWidth = 0;
    if (m_poster) {
        if (m_levels && !m_address.isEmpty())
            source = m_levels->posterAddress(m_address);
        if (m_failed.contains(source))
            source.clear();
    } else if (!m_address.isEmpty()) {
        const int level = PictureLevels::levelFor(m_pixels);
        if (level > 0 && m_levels)
            source = m_levels->levelAddress(m_address, level);
        if (source.isEmpty() || m_failed.contains(source))
            source = m_address;
        // Decoded no larger than shown: a level well above its size on screen is read smaller
        // (JPEG levels decode at a reduced size directly), so many pictures in view stay light.
        const double shown = std::clamp(m_pixels, 1.0, 16384.0);
        const int step = shown > BlobPreviews::MediumSide ? LargeStep : SmallStep;
        const int needed = int(std::ceil(shown / step)) * step;
        if (source == m_address) {
            decodeWidth = level > 0 ? std::min(level, needed) : needed;
            // Nor larger than the picture: a fitted picture would be scaled up as it is read.
            if (const QSize size = m_levels ? m_levels->pictureSize(m_address) : QSize();
                size.isValid())
                decodeWidth = std::min(decodeWidth, size.width());
        } else if (needed < level)
            decodeWidth = needed;
    }
    if (source == m_source && decodeWidth == m_decodeWidth)
        return;
    m_source = source;
    m_decodeWidth = decodeWidth;
    emit sourceChanged();
}
