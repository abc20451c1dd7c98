import { QRCodeSVG } from "qrcode.react";

/** A messenger deep link as a QR code: dark modules on white, error correction L, no quiet zone. */
export function DeepLinkQr({ link, size, label }: { link: string; size: number; label: string }) {
  return (
    <div className="phone-verification-qr">
      <QRCodeSVG value={link} size={size} level="L" marginSize={0} role="img" aria-label={label} />
    </div>
  );
}
