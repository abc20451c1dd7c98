import { QRCodeSVG } from "qrcode.react";

/** A messenger deep link as a QR code: dark modules on white (error correction L and no quiet
 * zone unless given). */
export function DeepLinkQr({
  link,
  size,
  label,
  level = "L",
  quietZone = 0,
}: {
  link: string;
  size: number;
  label: string;
  level?: "L" | "M";
  quietZone?: number;
}) {
  return (
    <div className="phone-verification-qr">
      <QRCodeSVG value={link} size={size} level={level} marginSize={quietZone} role="img" aria-label={label} />
    </div>
  );
}
