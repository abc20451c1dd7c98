import { Check, Copy } from "lucide-react";
import { useState } from "react";
import { Button } from "../controls/Button";

/** An identifier with a copy button; the result stays shown until the next copy. */
export function CopyField({ label, value }: { label: string; value: string }) {
  const [result, setResult] = useState<"" | "copied" | "failed">("");
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(value);
      setResult("copied");
    } catch {
      setResult("failed");
    }
  };
  return (
    <div className="cabinet-id">
      <span>{label}</span>
      <code className="cabinet-id__value">{value}</code>
      <Button
        type="button"
        className="icon-button"
        aria-label={`Скопировать ${label}`}
        title={`Скопировать ${label}`}
        onClick={() => void copy()}
      >
        {result === "copied" ? (
          <Check className="icon-button__icon" aria-hidden="true" />
        ) : (
          <Copy className="icon-button__icon" aria-hidden="true" />
        )}
      </Button>
      <span role="status">
        {result === "copied" ? "Скопировано" : result === "failed" ? "Выделите код и нажмите Ctrl+C" : ""}
      </span>
    </div>
  );
}
