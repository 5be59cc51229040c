#include "editor/ui/view/TimeFreqRenderer.h"
#include "editor/ui/view/WaveDisplay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <thread>

#include "editor/audio/WaveFormat.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/ui/view/Selection.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Messages.h"

namespace quen::ui::view {

using namespace winsys;

namespace {

constexpr double kPixelsPerDb = 3.642857; // 70 dB over the 255 palette steps
constexpr double kFloorDb = 60.0;         // −60 dB is index 0
constexpr double kWaveletBase = CTimeFreqRenderer::WaveletBottomHz;

double gauss(double x, double mu, double sigma)
{
    const double d = x - mu;
    return std::exp(-d * d / (2.0 * sigma * sigma)) / (std::sqrt(2.0 * std::numbers::pi) * sigma);
}

std::uint8_t pixelOf(double db)
{
    const double v = std::trunc((db + kFloorDb) * kPixelsPerDb);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Shows the wait cursor while a picture is computed.
class WaitCursor {
public:
    WaitCursor() { setCursor(IDC_WAIT); }
    ~WaitCursor() { setCursor(IDC_ARROW); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CTimeFreqRenderer::CTimeFreqRenderer(DisplayType type)
    : m_wavelet(type == DisplayType::Wavelet),
      m_rows(m_wavelet ? WaveletRows : DefaultFFTSize / 2 + 1),
      m_columns(m_wavelet ? WaveletColumns : SpectrogramColumns),
      m_palette(MakePalette(false)),
      m_highlight(MakePalette(true))
{
    m_engine.Init(m_size);
    m_window.resize(static_cast<std::size_t>(m_size));
    spectrum::CFFTEngine::MakeWindow(m_window.data(), spectrum::CFFTEngine::WindowAlpha, m_size);
}

std::array<ColorRef, 256> CTimeFreqRenderer::MakePalette(bool highlighted)
{
    std::array<ColorRef, 256> palette{};
    const int lift = highlighted ? 50 : 0;
    for (int i = 0; i < 256; ++i) {
        const double w = i * 250.0 / 256.0 + 450.0;
        const int blue = static_cast<int>(gauss(w, 450.0, 35.91) * 11250.0);
        const int green = static_cast<int>(gauss(w, 550.0, 64.08) * 33750.0);
        const int red = static_cast<int>((gauss(w, 590.0, 81.0) * 0.9 + gauss(w, 440.0, 228.6) * 0.1) * 55125.0);
        const auto channel = [lift](int v) { return std::clamp(v + lift, 0, 255); };
        palette[static_cast<std::size_t>(i)] = rgb(channel(red), channel(green), channel(blue));
    }
    return palette;
}

int CTimeFreqRenderer::WaveletTopFrequency(int rate)
{
    int top = static_cast<int>(kWaveletBase);
    while (top < rate / 4.0)
        top *= 2;
    return top;
}

int CTimeFreqRenderer::WaveletKernelLength(int rate)
{
    if (rate <= 0)
        return 0;
    const double f0 = kWaveletBase / rate;
    const int length = static_cast<int>(9.0 / f0);
    return length > 9999 ? 10000 : length;
}

void CTimeFreqRenderer::SetGain(float gain)
{
    if (gain != m_gain) {
        m_gain = gain;
        m_dirty = true;
    }
}

void CTimeFreqRenderer::SetFFTSize(int n)
{
    int order = 0;
    const int size = spectrum::CFFTEngine::RoundUpToPowerOfTwo(std::clamp(n, 2, 1 << 24), &order);
    if (!m_engine.Init(size))
        return;
    m_size = size;
    m_window.assign(static_cast<std::size_t>(size), 0.0f);
    // The fine resolution keeps the window's shape whatever its length (the fixed window's
    // alpha scaled from 256 points), so that longer transforms resolve finer frequencies.
    const float alpha = m_resolution.fine && size > 1
        ? static_cast<float>(spectrum::CFFTEngine::WindowAlpha * 127.5 / ((size - 1) / 2.0))
        : spectrum::CFFTEngine::WindowAlpha;
    spectrum::CFFTEngine::MakeWindow(m_window.data(), alpha, size);
    if (!m_wavelet && !m_resolution.fine)
        m_rows = size / 2 + 1;
    m_channels = 0; // the bitmaps are made again
    m_dirty = true;
}

void CTimeFreqRenderer::SetResolution(Resolution resolution)
{
    resolution.fftSize = spectrum::CFFTEngine::RoundUpToPowerOfTwo(
        std::clamp(resolution.fftSize, FineMinFFTSize, FineMaxFFTSize));
    if (!(resolution.ceilingDb > resolution.floorDb))
        resolution.ceilingDb = resolution.floorDb + 1.0f;
    m_resolution = resolution;
    if (resolution.fine) {
        SetFFTSize(m_wavelet ? DefaultFFTSize : resolution.fftSize);
    } else {
        SetFFTSize(DefaultFFTSize);
        m_rows = m_wavelet ? WaveletRows : DefaultFFTSize / 2 + 1;
        SetColumns(m_wavelet ? WaveletColumns : SpectrogramColumns);
    }
    m_dirty = true;
}

double CTimeFreqRenderer::FrequencyAt(double height, int rate) const
{
    const double top = rate / 2.0;
    if (!m_resolution.fine || !m_resolution.logScale)
        return height * top;
    const double lowest = std::max(LogLowestHz, static_cast<double>(rate) / m_size);
    return lowest * std::pow(top / lowest, height);
}

std::uint8_t CTimeFreqRenderer::PixelOf(double db) const
{
    if (!m_resolution.fine || m_wavelet)
        return pixelOf(db);
    const double span = m_resolution.ceilingDb - m_resolution.floorDb;
    const double v = std::trunc((db - m_resolution.floorDb) * 255.0 / span);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

void CTimeFreqRenderer::FitToArea(const Rect& data, int channels)
{
    if (!m_resolution.fine)
        return;
    // A new size needs a new picture, but the kept ones stay (they are kept per size).
    const int columns = std::max(data.width(), 1);
    const int rows = m_wavelet ? m_rows : std::max(channels >= 2 ? (data.height() - 4) / 2 : data.height(), 2);
    if (columns == m_columns && rows == m_rows)
        return;
    m_job.reset();
    m_columns = columns;
    m_rows = rows;
    m_channels = 0;
    m_computed.reset();
}

void CTimeFreqRenderer::SetColumns(int columns)
{
    m_columns = std::max(columns, 1);
    m_channels = 0;
    m_dirty = true;
}

const Bitmap* CTimeFreqRenderer::Picture(int channel) const
{
    if (channel < 0 || channel >= m_channels || m_normal[channel].isNull())
        return nullptr;
    return &m_normal[channel];
}

void CTimeFreqRenderer::MakeBitmaps(int channels)
{
    if (channels == m_channels && m_normal[0].width() == m_columns && m_normal[0].height() == m_rows)
        return;
    for (int c = 0; c < 2; ++c) {
        m_normal[c] = c < channels ? Bitmap(m_columns, m_rows, BitmapFormat::Indexed8) : Bitmap();
        if (c < channels)
            m_normal[c].setPalette(m_palette.data(), 256);
    }
    m_channels = channels;
}

bool CTimeFreqRenderer::ComputeColumns(ViewDocument& document, FrameRange range, int first, int last)
{
    const int channels = std::clamp(document.Channels(), 1, 2);
    return m_wavelet ? ComputeWavelet(document, range, channels, first, last)
                     : ComputeSpectrogram(document, range, channels, first, last);
}

void CTimeFreqRenderer::PictureChanged()
{
    for (int c = 0; c < m_channels; ++c) {
        m_normal[c].changed();
        m_selected[c] = m_normal[c];
        m_selected[c].setPalette(m_highlight.data(), 256);
    }
}

bool CTimeFreqRenderer::Compute(ViewDocument& document, FrameRange range)
{
    const int channels = std::clamp(document.Channels(), 1, 2);
    WaitCursor wait;
    m_job.reset();
    try {
        MakeBitmaps(channels);
        if (!ComputeColumns(document, range, 0, m_columns))
            return false;
        PictureChanged();
    } catch (const std::bad_alloc&) {
        m_channels = 0;
        m_normal[0] = m_normal[1] = Bitmap();
        return false;
    }
    m_computed = range;
    m_dirty = false;
    return true;
}

bool CTimeFreqRenderer::ComputeSpectrogram(ViewDocument& document, FrameRange range, int channels, int first, int last)
{
    if (!m_engine.IsReady())
        return false;
    const int docChannels = document.Channels();
    const std::size_t n = static_cast<std::size_t>(m_size);
    const std::size_t bins = n / 2 + 1;
    std::vector<float> samples;
    std::vector<float> block(n);
    std::vector<float> work(n + 2);
    std::vector<float> magnitudes(bins);
    const double step = static_cast<double>(range.Length()) / m_columns;
    const double gain = m_gain;
    // The bins each row shows: row k is bin k, or in the fine resolution the bins between the
    // row's lower and upper edge on its frequency scale (the loudest of them is shown).
    const int rate = static_cast<int>(document.Format().samplesPerSec);
    std::vector<std::pair<std::size_t, std::size_t>> rowBins(static_cast<std::size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        if (!m_resolution.fine) {
            rowBins[static_cast<std::size_t>(r)] = {static_cast<std::size_t>(r), static_cast<std::size_t>(r)};
            continue;
        }
        const auto binOf = [&](double edge) {
            const double height = std::clamp(edge / (m_rows - 1), 0.0, 1.0);
            const double bin = FrequencyAt(height, rate) * static_cast<double>(n) / std::max(rate, 1);
            return static_cast<std::size_t>(std::clamp(std::lround(bin), 0L, static_cast<long>(bins - 1)));
        };
        const std::size_t low = binOf(r - 0.5);
        rowBins[static_cast<std::size_t>(r)] = {low, std::max(low, binOf(r + 0.5))};
    }
    for (int column = first; column < last; ++column) {
        const FramePos at = range.start + static_cast<FramePos>(column * step);
        if (!document.ReadSamples({at, at + static_cast<FramePos>(n)}, samples)
            || samples.size() < n * static_cast<std::size_t>(docChannels))
            return false;
        for (int c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < n; ++i)
                block[i] = samples[i * static_cast<std::size_t>(docChannels) + static_cast<std::size_t>(c)];
            m_engine.Spectrum(block.data(), m_window.data(), work.data(), magnitudes.data());
            Bitmap& picture = m_normal[c];
            for (int r = 0; r < m_rows; ++r) {
                const auto [first, last] = rowBins[static_cast<std::size_t>(r)];
                float magnitude = 0.0f;
                for (std::size_t k = first; k <= last && k < bins; ++k)
                    magnitude = std::max(magnitude, magnitudes[k]);
                const double product = gain * magnitude;
                const double db = product > 0.0 ? 20.0 * std::log10(product) : spectrum::CFFTEngine::SilenceDb;
                picture.row(m_rows - 1 - r)[column] = PixelOf(db);
            }
        }
    }
    return true;
}

bool CTimeFreqRenderer::ComputeWavelet(ViewDocument& document, FrameRange range, int channels, int first, int last)
{
    const int rate = static_cast<int>(document.Format().samplesPerSec);
    const int length = WaveletKernelLength(rate);
    if (length <= 0)
        return false;
    const int docChannels = document.Channels();
    const double top = WaveletTopFrequency(rate);
    const double ratio = std::pow(kWaveletBase / top, 1.0 / m_rows);
    const double f0 = kWaveletBase / rate;

    // The kernel: a Gaussian envelope over nine periods of 220 Hz.
    std::vector<float> kernelRe(static_cast<std::size_t>(length));
    std::vector<float> kernelIm(static_cast<std::size_t>(length));
    double energy = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = (i - length / 2) * f0;
        const double envelope = std::exp(-(t / 3.0) * (t / 3.0));
        kernelRe[static_cast<std::size_t>(i)] = static_cast<float>(envelope * std::cos(2.0 * std::numbers::pi * t));
        kernelIm[static_cast<std::size_t>(i)] = static_cast<float>(envelope * std::sin(2.0 * std::numbers::pi * t));
        energy += envelope * envelope;
    }
    // Each row's kernel compressed by its scale s (kernel[trunc(n / s)] for n < trunc(K s)),
    // gathered once so that a pixel is two plain dot products.
    std::vector<std::vector<float>> rowRe(static_cast<std::size_t>(m_rows));
    std::vector<std::vector<float>> rowIm(static_cast<std::size_t>(m_rows));
    for (int r = 0; r < m_rows; ++r) {
        const double s = std::pow(ratio, r);
        const int count = std::clamp(static_cast<int>(length * s), 0, length);
        auto& re = rowRe[static_cast<std::size_t>(r)];
        auto& im = rowIm[static_cast<std::size_t>(r)];
        re.resize(static_cast<std::size_t>(count));
        im.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::size_t>(std::min(static_cast<int>(i / s), length - 1));
            re[static_cast<std::size_t>(i)] = kernelRe[index];
            im[static_cast<std::size_t>(i)] = kernelIm[index];
        }
    }

    std::vector<float> samples;
    std::vector<float> channel(static_cast<std::size_t>(length));
    const double scale = m_gain / energy;
    for (int column = first; column < last; ++column) {
        const FramePos at = range.start + static_cast<FramePos>(std::int64_t{range.Length()} * column / m_columns);
        if (!document.ReadSamples({at, at + length}, samples)
            || samples.size() < static_cast<std::size_t>(length) * static_cast<std::size_t>(docChannels))
            return false;
        for (int c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < channel.size(); ++i)
                channel[i] = samples[i * static_cast<std::size_t>(docChannels) + static_cast<std::size_t>(c)];
            Bitmap& picture = m_normal[c];
            for (int r = 0; r < m_rows; ++r) {
                const auto& re = rowRe[static_cast<std::size_t>(r)];
                const auto& im = rowIm[static_cast<std::size_t>(r)];
                float sumRe = 0.0f;
                float sumIm = 0.0f;
                for (std::size_t i = 0; i < re.size(); ++i) {
                    sumRe += re[i] * channel[i];
                    sumIm += im[i] * channel[i];
                }
                const double power = (double(sumRe) * sumRe + double(sumIm) * sumIm) * scale;
                const double db = power > 0.0 ? 20.0 * std::log10(power) : spectrum::CFFTEngine::SilenceDb;
                picture.row(m_rows - 1 - r)[column] = pixelOf(db * 0.5);
            }
        }
    }
    return true;
}

// A fine picture computed on a thread of its own: a renderer of the same settings with
// bitmaps of its own, over a copy of the document. The worker writes the columns from done
// on; the draw reads only the columns before done, so the two never touch the same bytes.
struct CTimeFreqRenderer::Job {
    std::unique_ptr<CTimeFreqRenderer> worker;
    std::unique_ptr<ViewDocument> document;
    FrameRange range;
    int columns = 0;
    std::atomic<int> done{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> failed{false};
    std::thread thread;

    ~Job()
    {
        cancel.store(true, std::memory_order_relaxed);
        if (thread.joinable())
            thread.join();
    }
};

CTimeFreqRenderer::~CTimeFreqRenderer() = default;

void CTimeFreqRenderer::ContentChanged()
{
    m_job.reset();
    m_cache.clear();
    m_dirty = true;
}

bool CTimeFreqRenderer::UpdateFine(ViewDocument& document, FrameRange range)
{
    const int channels = std::clamp(document.Channels(), 1, 2);
    if (m_dirty) {
        // New settings, gain or content: nothing kept is right any more.
        m_job.reset();
        m_cache.clear();
        m_computed.reset();
        m_dirty = false;
    }
    if (m_job && m_job->range == range && m_job->columns == m_columns && m_channels == channels) {
        CollectStrips();
        return true;
    }
    if (m_computed && *m_computed == range && !m_job && m_channels == channels)
        return true;
    for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry)
        if (entry->range == range && entry->columns == m_columns && entry->rows == m_rows && entry->channels == channels) {
            m_job.reset();
            m_channels = channels;
            m_normal[0] = entry->pictures[0];
            m_normal[1] = entry->pictures[1];
            m_cache.splice(m_cache.begin(), m_cache, entry);
            PictureChanged();
            m_computed = range;
            return true;
        }
    audio::CEditState copy;
    if (!document.CopyForPlayback(copy))
        return false;
    m_job.reset();
    try {
        auto job = std::make_unique<Job>();
        job->document = std::make_unique<EditStateDocument>(std::move(copy));
        job->worker = std::make_unique<CTimeFreqRenderer>(Type());
        job->worker->SetResolution(m_resolution);
        job->worker->m_columns = m_columns;
        job->worker->m_rows = m_rows;
        job->worker->m_gain = m_gain;
        job->worker->MakeBitmaps(channels);
        job->range = range;
        job->columns = m_columns;
        MakeBitmaps(channels);
        for (int c = 0; c < channels; ++c)
            std::fill_n(m_normal[c].bits(), static_cast<std::size_t>(m_normal[c].stride()) * m_rows, std::uint8_t{0});
        PictureChanged();
        m_computed.reset();
        m_collected = 0;
        Job* worker = job.get();
        job->thread = std::thread([worker, repaint = m_repaint] {
            for (int first = 0; first < worker->columns && !worker->cancel.load(std::memory_order_relaxed);
                 first += StripColumns) {
                const int last = std::min(first + StripColumns, worker->columns);
                bool computed = false;
                try {
                    computed = worker->worker->ComputeColumns(*worker->document, worker->range, first, last);
                } catch (const std::exception&) {
                    computed = false;
                }
                if (!computed) {
                    worker->failed.store(true, std::memory_order_release);
                    break;
                }
                worker->done.store(last, std::memory_order_release);
                if (repaint)
                    repaint();
            }
        });
        m_job = std::move(job);
    } catch (const std::bad_alloc&) {
        m_job.reset();
        return false;
    }
    return true;
}

void CTimeFreqRenderer::CollectStrips()
{
    const int done = m_job->done.load(std::memory_order_acquire);
    if (done > m_collected) {
        for (int c = 0; c < m_channels; ++c) {
            const Bitmap& from = m_job->worker->m_normal[c];
            for (int y = 0; y < m_rows; ++y)
                std::copy(from.row(y) + m_collected, from.row(y) + done, m_normal[c].row(y) + m_collected);
        }
        m_collected = done;
        PictureChanged();
    }
    if (done >= m_job->columns) {
        m_computed = m_job->range;
        m_job.reset();
        m_cache.push_front({*m_computed, m_columns, m_rows, m_channels, {m_normal[0], m_normal[1]}});
        if (m_cache.size() > CachedPictures)
            m_cache.pop_back();
    } else if (m_job->failed.load(std::memory_order_acquire)) {
        m_job.reset(); // what arrived stays; the next change of range tries again
        m_computed = FrameRange{};
    }
}

void CTimeFreqRenderer::DrawChannel(DeviceContext& dc, int channel, const Rect& target, int selLeft, int selRight)
{
    if (channel >= m_channels || m_normal[channel].isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    const Rect source{0, 0, m_columns, m_rows};
    // Three pieces: before the selection, the selection (lighter), after it. Each piece is
    // the whole picture stretched over the target and clipped to the piece, so that the
    // pieces join without a seam.
    const Rect pieces[3] = {
        {target.left, target.top, selLeft, target.bottom},
        {selLeft, target.top, selRight, target.bottom},
        {selRight, target.top, target.right, target.bottom},
    };
    for (int i = 0; i < 3; ++i) {
        if (pieces[i].right <= pieces[i].left)
            continue;
        const int saved = dc.saveDC();
        dc.intersectClipRect(pieces[i]);
        dc.stretchBitmap(target, i == 1 ? m_selected[channel] : m_normal[channel], source);
        dc.restoreDC(saved);
    }
}

void CTimeFreqRenderer::Draw(DeviceContext& dc, ViewDocument& document, const ViewGeometry& geometry,
    const Rect& data, FrameRange selection, int x0, int x1)
{
    const Rect area{std::max(x0, data.left), data.top, std::min(x1, data.right), data.bottom};
    if (area.right <= area.left || data.bottom <= data.top)
        return;
    const FrameRange range = geometry.View();
    // Nothing to show (an empty document, a view too short for one transform, a picture that
    // could not be made): the background.
    dc.fillSolidRect(area, Background);
    if (document.Length() <= 0 || range.Length() < 2 * m_size)
        return;
    FitToArea(data, std::clamp(document.Channels(), 1, 2));
    if (m_resolution.fine && UpdateFine(document, range)) {
        if (m_channels == 0)
            return;
    } else if (m_dirty || !m_computed || !(*m_computed == range)) {
        if (!Compute(document, range))
            return;
    }
    const int width = data.right - data.left;
    const auto toX = [&](FramePos sample) {
        const double offset = static_cast<double>(sample - range.start) * width / range.Length();
        return std::clamp(data.left + static_cast<int>(std::lround(offset)), data.left, data.right);
    };
    const FrameRange sel = Normalised(selection);
    int selLeft = toX(sel.start);
    int selRight = toX(sel.end);
    if (selRight == selLeft)
        selRight = std::min(selLeft + 1, data.right);

    const int saved = dc.saveDC();
    dc.intersectClipRect(area);
    if (m_channels < 2) {
        DrawChannel(dc, 0, data, selLeft, selRight);
    } else {
        const int middle = (data.top + data.bottom) / 2;
        DrawChannel(dc, 0, {data.left, data.top, data.right, middle - 2}, selLeft, selRight);
        DrawChannel(dc, 1, {data.left, middle + 2, data.right, data.bottom}, selLeft, selRight);
        const ColorRef face = getSysColor(syscolor::BtnFace);
        const ColorRef lines[4] = {face, SeparatorLight, face, SeparatorDark};
        for (int i = 0; i < 4; ++i)
            dc.fillSolidRect({data.left, middle - 2 + i, data.right, middle - 1 + i}, lines[i]);
    }
    WaveDisplay::DrawDividers(dc, document, geometry, data, WavePalette{});
    dc.restoreDC(saved);
}

std::string CTimeFreqRenderer::Describe(ViewDocument& document, const ViewGeometry& geometry, const Rect& data,
    Point point)
{
    if (!m_texts) {
        std::array<std::string, 13> texts;
        texts[0] = framework::AfxLoadString(resources::IDS_STATUS_POSITION);
        for (int i = 0; i < 12; ++i)
            texts[static_cast<std::size_t>(i + 1)] = framework::AfxLoadString(resources::IDS_NOTE_FIRST + i);
        m_texts = texts;
    }
    const audio::WaveFormat format = document.Format();
    const FramePos sample = geometry.XToSample(point.x);
    std::string text = (*m_texts)[0] + " " + audio::FormatDuration(sample, format.samplesPerSec) + ", ";
    // The height within the channel's picture: 0 at its bottom, 1 at its top.
    Rect picture = data;
    if (document.Channels() >= 2) {
        const int middle = (data.top + data.bottom) / 2;
        picture = point.y < middle ? Rect{data.left, data.top, data.right, middle - 2}
                                   : Rect{data.left, middle + 2, data.right, data.bottom};
    }
    const double height = std::max(picture.height(), 1);
    const double y = std::clamp((picture.bottom - point.y) / height, 0.0, 1.0);
    char buffer[64];
    if (!m_wavelet) {
        std::snprintf(buffer, sizeof buffer, "%d Hz", static_cast<int>(FrequencyAt(y, static_cast<int>(format.samplesPerSec))));
        return text + buffer;
    }
    int octaves = 0;
    for (int f = static_cast<int>(kWaveletBase); f < WaveletTopFrequency(static_cast<int>(format.samplesPerSec)); f *= 2)
        ++octaves;
    const double x = octaves * y;
    const int note = static_cast<int>(x * 12.0) % 12;
    std::snprintf(buffer, sizeof buffer, (*m_texts)[static_cast<std::size_t>(note + 1)].c_str(), static_cast<int>(x));
    return text + buffer;
}

} // namespace quen::ui::view
