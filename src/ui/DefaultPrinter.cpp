/*
 * Reads and changes the user's default printer through the CUPS destination list. Each operation
 * fetches a fresh list, so nothing is cached between calls. A change sets the is_default marks in
 * that list and writes the whole list back.
 */
#include "ui/DefaultPrinter.h"

#include "core/Operator.h"
#include "core/ShowMessage.h"

#include <cups/cups.h>

namespace {

// Owns one fetched list and frees it on scope exit. Copying is disabled because two owners would
// free the same list; pointers from cupsGetDest point into it and die with it.
struct Destinations {
    cups_dest_t* List = nullptr;
    int Count = 0;
    Destinations() { Count = cupsGetDests2(CUPS_HTTP_DEFAULT, &List); }
    ~Destinations() { cupsFreeDests(Count, List); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;
};

QString DestinationName(const cups_dest_t& dest)
{
    QString name = QString::fromLocal8Bit(dest.name);
    if (dest.instance)
        name += QLatin1Char('/') + QString::fromLocal8Bit(dest.instance);
    return name;
}

} // namespace

QString DefaultPrinter()
{
    Destinations dests;
    // With a null name, cupsGetDest looks up the default destination.
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, dests.Count, dests.List);
    return dest ? DestinationName(*dest) : QString();
}

int SetDefaultPrinter(const QString& name)
{
    // "lab/draft" splits into queue "lab" and instance "draft"; "lab" alone has no instance, which
    // CUPS expects as a null pointer.
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    const QByteArray queue = name.left(slash < 0 ? name.size() : slash).toLocal8Bit();
    const QByteArray instance = slash < 0 ? QByteArray() : name.mid(slash + 1).toLocal8Bit();
    if (queue.isEmpty())
        return IPP_STATUS_ERROR_NOT_FOUND;

    Destinations dests;
    const cups_dest_t* chosen = cupsGetDest(
        queue.constData(), instance.isEmpty() ? nullptr : instance.constData(), dests.Count, dests.List);
    if (!chosen)
        return IPP_STATUS_ERROR_NOT_FOUND;
    // Comparing addresses works because chosen points into this same list. All other marks are
    // cleared, so exactly one default remains.
    for (int i = 0; i < dests.Count; ++i)
        dests.List[i].is_default = (&dests.List[i] == chosen) ? 1 : 0;
    if (cupsSetDests2(CUPS_HTTP_DEFAULT, dests.Count, dests.List) == 0)
        return 0;
    const int error = int(cupsLastError());
    // The write has failed here, so a last error of 0 is replaced to keep 0 meaning success.
    return error != 0 ? error : int(IPP_STATUS_ERROR_INTERNAL);
}

void SetDefaultPrinter(Context& ctx, const QString& name)
{
    const int error = SetDefaultPrinter(name);
    if (error != 0)
        ShowMessage(ctx, QStringLiteral("SetPrinterFailed. Error code: ") + QString::number(error), StyleOk,
            QString());
}

int ClearDefaultPrinter()
{
    Destinations dests;
    for (int i = 0; i < dests.Count; ++i)
        dests.List[i].is_default = 0;
    if (cupsSetDests2(CUPS_HTTP_DEFAULT, dests.Count, dests.List) == 0)
        return 0;
    const int error = int(cupsLastError());
    return error != 0 ? error : int(IPP_STATUS_ERROR_INTERNAL);
}
