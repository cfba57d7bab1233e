#pragma once

#include <QObject>
#include <QSize>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The settings of the split dialog and the texts that follow from them. The grid starts at 2 x 2;
// rows and columns are whole numbers from 1 to 12.
class SplitSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY changed)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY changed)
    /// The picture's natural size (0 x 0 while unknown).
    Q_PROPERTY(QSize naturalSize READ naturalSize WRITE setNaturalSize NOTIFY changed)
    /// The size is being read ("读取中" rather than "未知").
    Q_PROPERTY(bool reading READ reading WRITE setReading NOTIFY changed)
    /// "生成 <N> 个图片子节点，并按原图网格排列到画布右侧".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    /// "<W> x <H> px", "读取中" or "未知".
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY changed)
    /// "<N> 个".
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    /// "<floor(W / columns)> x <floor(H / rows)>" or "未知".
    Q_PROPERTY(QString tileText READ tileText NOTIFY changed)

public:
    static constexpr int MaxCells = 12;

    /// An entry of a rows or columns field: rounded and clamped to 1..12; not a number gives 1.
    static int cells(double entered);

    explicit SplitSettings(QObject *parent = nullptr);

    int rows() const { return m_rows; }
    void setRows(int rows);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    QSize naturalSize() const { return m_natural; }
    void setNaturalSize(QSize size);
    bool reading() const { return m_reading; }
    void setReading(bool reading);
    QString subtitle() const;
    QString sourceText() const;
    QString countText() const;
    QString tileText() const;

signals:
    void changed();

private:
    int m_rows = 2;
    int m_columns = 2;
    QSize m_natural;
    bool m_reading = true;
};

// The settings of the upscale dialog: the target long edge and the algorithm, the presets
// (disabled when not larger than the picture), the output size and the red note.
class UpscaleSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// 1024, 2048 or 4096; once the natural size is known, the first preset larger than the
    /// picture's long edge (4096 when none is).
    Q_PROPERTY(int target READ target WRITE setTarget NOTIFY changed)
    /// "high", "bilinear" or "nearest".
    Q_PROPERTY(QString algorithm READ algorithm WRITE setAlgorithm NOTIFY changed)
    Q_PROPERTY(QSize naturalSize READ naturalSize WRITE setNaturalSize NOTIFY changed)
    Q_PROPERTY(bool reading READ reading WRITE setReading NOTIFY changed)
    /// [{value, label, enabled}] of the presets, labels "<name> · <value>px".
    Q_PROPERTY(QVariantList presets READ presets NOTIFY changed)
    /// [{value, title, description}] of the algorithms.
    Q_PROPERTY(QVariantList algorithms READ algorithms CONSTANT)
    /// "<W> x <H> px", "读取中" or "未知".
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY changed)
    /// "<w> x <h> px" of the result, or "未知".
    Q_PROPERTY(QString outputText READ outputText NOTIFY changed)
    /// The red note when the picture is already large enough; "" otherwise.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    /// The picture is known and L < target ≤ 4096.
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)

public:
    explicit UpscaleSettings(QObject *parent = nullptr);

    int target() const { return m_target; }
    void setTarget(int target);
    QString algorithm() const { return m_algorithm; }
    void setAlgorithm(const QString &algorithm);
    QSize naturalSize() const { return m_natural; }
    void setNaturalSize(QSize size);
    bool reading() const { return m_reading; }
    void setReading(bool reading);
    QVariantList presets() const;
    QVariantList algorithms() const;
    QString sourceText() const;
    QString outputText() const;
    QString note() const;
    bool canConfirm() const;

signals:
    void changed();

private:
    int m_target = 2048;
    QString m_algorithm = QStringLiteral("high");
    QSize m_natural;
    bool m_reading = true;
};
