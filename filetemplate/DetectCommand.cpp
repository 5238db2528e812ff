/*
 * Runs detection on the shown page and prints its description, to err when nothing is found. It
 * writes a template file only when outFile is given. The returned outcome tells apart nothing
 * found, a failed write, and success.
 */
#include "DetectCommand.h"

#include "Detection.h"
#include "TemplateFile.h"

#include <QFileInfo>
#include <QTextStream>

namespace filetemplate {

DetectOutcome RunDetection(IHostDocument &document, const QString &outFile, QTextStream &out, QTextStream &err)
{
    const Detection detection = DetectTemplate(document);
    if (!detection.found) {
        err << DescribeDetection(detection) << Qt::flush;
        return DetectFoundNothing;
    }
    out << DescribeDetection(detection) << Qt::flush;
    if (outFile.isEmpty()) {
        out << "Add --out FILE.qtpj to write these settings as a template file." << Qt::endl;
        return DetectedRecords;
    }
    // A failed write still leaves the description printed on out.
    try {
        WriteTemplateFile(detection.settings, outFile);
    } catch (const TemplateFileError &e) {
        err << e.message() << Qt::endl;
        return DetectWriteFailed;
    }
    out << "Template file written: " << QFileInfo(outFile).absoluteFilePath() << Qt::endl;
    return DetectedRecords;
}

} // namespace filetemplate
