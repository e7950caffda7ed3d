// Qt's serial port side by side with the others: qt_peer <scenario> <slave path> [parameter]
// Reads wait with waitForReadyRead, as a program without a running event loop does.

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>
#include <memory>
#include <string>

#include "serial_peer.h"

namespace {

constexpr int kReadSomeMs = 500;

class QtStack final : public SerialStack {
public:
    bool Open(const std::string& path) override {
        // Each Open starts with a new object; assigning it destroys an earlier one, which closes
        // its port.
        m_port = std::make_unique<QSerialPort>();
        m_port->setPortName(QString::fromStdString(path));
        if (!m_port->open(QIODevice::ReadWrite)) {
            std::fprintf(stderr, "QSerialPort open: %s\n",
                         m_port->errorString().toLocal8Bit().constData());
            return false;
        }
        m_port->setBaudRate(QSerialPort::Baud115200);
        m_port->setDataBits(QSerialPort::Data8);
        m_port->setParity(QSerialPort::NoParity);
        m_port->setStopBits(QSerialPort::OneStop);
        m_port->setFlowControl(QSerialPort::NoFlowControl);
        return true;
    }
    void Close() override { m_port.reset(); }
    long ReadSome(unsigned char* buffer, std::size_t max) override {
        return WaitRead(buffer, max, kReadSomeMs);
    }
    long WaitRead(unsigned char* buffer, std::size_t max, int timeoutMs) override {
        // Bytes already buffered are returned without waiting, because waitForReadyRead waits for
        // new data and could sit out the timeout with data at hand. A wait that ends without data
        // gives 0, while a failed read gives -1.
        if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(timeoutMs)) {
            return 0;
        }
        const qint64 n = m_port->read(reinterpret_cast<char*>(buffer), static_cast<qint64>(max));
        return n < 0 ? -1 : static_cast<long>(n);
    }
    bool WriteAll(const unsigned char* data, std::size_t count) override {
        // write() normally just queues the bytes in the port's own buffer, so a full count here
        // does not mean they have left.
        if (m_port->write(reinterpret_cast<const char*>(data), static_cast<qint64>(count)) !=
            static_cast<qint64>(count)) {
            return false;
        }
        // With no event loop running, these waits push the queue out. The 1000 ms limit applies to
        // each wait, not to the whole buffer.
        while (m_port->bytesToWrite() > 0) {
            if (!m_port->waitForBytesWritten(1000)) {
                return false;
            }
        }
        return true;
    }

private:
    std::unique_ptr<QSerialPort> m_port;
};

}  // namespace

int main(int argc, char** argv) {
    // Declared before the stack so that it outlives the port.
    QCoreApplication app(argc, argv);
    QtStack stack;
    return RunPeer(stack, argc, argv);
}
