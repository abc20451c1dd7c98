import { Check, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { call } from "../commands";
import { useFocusTrap } from "../focus/useFocusTrap";
import { hasHost } from "../host";
import { usePolling } from "../polling/usePolling";
import { Button } from "../controls/Button";

export const SURVEY_POLL_MS = 15_000;
export const SURVEY_SEND_FAILED = "Не удалось сохранить ответ. Можно закрыть окно.";

const REASONS = [
  ["GOOD", "Всё хорошо"],
  ["LAGS", "Лаги или ошибки"],
  ["CONFUSING", "Не понял, что делать"],
  ["NO_GOAL", "Не нашёл занятие"],
  ["OTHER", "Другое"],
] as const;
const INTERESTS = [
  ["BUILD", "Строительство"],
  ["CITY", "Город"],
  ["INDUSTRY", "Производство"],
  ["TRADE", "Торговлю"],
  ["RAIL", "Железные дороги"],
  ["SOCIAL", "Общение"],
] as const;

function Choices({
  options,
  chosen,
  onChoose,
}: {
  options: readonly (readonly [string, string])[];
  chosen: string;
  onChoose: (code: string) => void;
}) {
  return (
    <div className="survey-choices">
      {options.map(([code, label]) => (
        <Button
          key={code}
          type="button"
          className={chosen === code ? "survey-choice selected" : "survey-choice"}
          aria-pressed={chosen === code}
          onClick={() => onChoose(code)}
        >
          {label}
        </Button>
      ))}
    </div>
  );
}

/** Two optional questions after a long game session, asked when the core says one is due. */
export function TelemetrySurvey({ enabled }: { enabled: boolean }) {
  const [open, setOpen] = useState(false);
  const [reason, setReason] = useState("");
  const [interest, setInterest] = useState("");
  const [sending, setSending] = useState(false);
  const [message, setMessage] = useState("");
  const dismissed = useRef(false);
  const sendingNow = useRef(false);
  const closeButton = useRef<HTMLButtonElement>(null);
  const shown = open && enabled;

  const asking = enabled && hasHost();
  useEffect(() => {
    if (!asking) setOpen(false);
  }, [asking]);

  // Asks every 15 s while enabled; a skip stops the asking for the rest of the page life.
  usePolling(
    async (signal) => {
      if (dismissed.current) return null;
      if (document.hidden) return SURVEY_POLL_MS;
      try {
        const reply = await call("telemetry_survey");
        if (!signal.aborted && reply?.available === true && !dismissed.current) setOpen(true);
      } catch {
        // The survey is optional: a failed ask waits for the next one.
      }
      return SURVEY_POLL_MS;
    },
    { enabled: asking },
  );

  const skip = () => {
    dismissed.current = true;
    setOpen(false);
    if (!sendingNow.current) void call("telemetry_feedback", { reason: "SKIP", interest: "SKIP" }).catch(() => {});
  };

  const send = async () => {
    sendingNow.current = true;
    setSending(true);
    setMessage("");
    try {
      await call("telemetry_feedback", { reason: reason || "SKIP", interest: interest || "SKIP" });
      setOpen(false);
      setReason("");
      setInterest("");
    } catch {
      setMessage(SURVEY_SEND_FAILED);
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  };

  const trap = useFocusTrap<HTMLElement>(shown, skip, closeButton);
  if (!shown) return null;
  return (
    <div className="telemetry-survey-backdrop">
      <section ref={trap} className="telemetry-survey" role="dialog" aria-modal="true" aria-labelledby="survey-title">
        <Button
          ref={closeButton}
          type="button"
          className="icon-button survey-close"
          aria-label="Пропустить опрос"
          title="Пропустить опрос"
          onClick={skip}
        >
          <X className="icon-button__icon" aria-hidden="true" />
        </Button>
        <p className="eyebrow survey-text">ОБРАТНАЯ СВЯЗЬ · НЕОБЯЗАТЕЛЬНО</p>
        <h2 id="survey-title" className="survey-title">
          Как прошла игра?
        </h2>
        <p className="survey-text">Пара ответов поможет улучшить сервер. Опрос появляется не чаще раза в неделю.</p>
        <Choices options={REASONS} chosen={reason} onChoose={setReason} />
        <h3 className="survey-question">Что хочется продолжить?</h3>
        <Choices options={INTERESTS} chosen={interest} onChoose={setInterest} />
        <p className="survey-text survey-note">
          Передаются только выбранные варианты. Без текста переписки, логов и координат. Диагностика отключается в
          настройках.
        </p>
        {message !== "" && (
          <p className="survey-text" role="status">
            {message}
          </p>
        )}
        <footer className="survey-actions">
          <Button type="button" className="survey-choice" onClick={skip}>
            Пропустить
          </Button>
          <Button
            type="button"
            className="survey-choice survey-send"
            disabled={sending || (reason === "" && interest === "")}
            onClick={() => void send()}
          >
            <Check className="survey-send__icon" aria-hidden="true" />
            {sending ? "Сохраняем…" : "Отправить"}
          </Button>
        </footer>
      </section>
    </div>
  );
}
