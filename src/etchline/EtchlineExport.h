/*
 * Exports marked classes while ETCHLINE_BUILDING is defined, and imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(ETCHLINE_BUILDING)
#define ETCHLINE_EXPORT Q_DECL_EXPORT
#else
#define ETCHLINE_EXPORT Q_DECL_IMPORT
#endif
