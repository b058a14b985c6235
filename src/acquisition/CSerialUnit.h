#pragma once
// The serial unit as the program holds it: the one port, discovery and
// calibration on that port, and the recording source that streams from it.
// The main view plugs m_source into its session as source 1.
//
// Threads: as its parts (UI thread, and the session's worker for the source).

#include "acquisition/CHardwareDiscovery.h"
#include "acquisition/CSerialPort.h"
#include "acquisition/CSerialSource.h"

class CKymaDoc;

class CSerialUnit {
public:
    explicit CSerialUnit(CKymaDoc& doc)
        : m_discovery(doc, m_port)
        , m_source(m_port, m_discovery)
    {
    }
    CSerialUnit(const CSerialUnit&) = delete;
    CSerialUnit& operator=(const CSerialUnit&) = delete;

    CSerialPort m_port;
    CHardwareDiscovery m_discovery;
    CSerialSource m_source;
};
